// The text of a Str: the tree's most common leaf, so it is kept small. Up to 23 bytes live in
// the value itself; longer texts take one heap block of exactly their size. Never changed after
// it is built, like every value of the tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace kestavorni {

// The last byte tells two forms apart: 0 to 23 is the length of a text held in the bytes before
// it, 0xFF means those bytes start with a pointer and a size. Each heap block has one owner, so a
// copy allocates its own and a move leaves the source empty. No terminating zero is stored, so
// data() needs size() beside it.
class ShortText {
 public:
  ShortText() { bytes_[kTag] = 0; }
  ShortText(std::string_view text) { assign(text); }
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}
  ShortText(const char* text) : ShortText(std::string_view(text)) {}
  ShortText(const ShortText& other) : ShortText(other.view()) {}
  ShortText(ShortText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    // Both objects hold the same pointer at this point; the zero tag keeps the source's destructor
    // from freeing the block.
    other.bytes_[kTag] = 0;
  }
  ShortText& operator=(const ShortText& other) {
    // The copy is finished before the old text is released, so a failed allocation leaves this
    // object unchanged.
    if (this != &other) *this = ShortText(other);
    return *this;
  }
  ShortText& operator=(ShortText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[kTag] = 0;
    }
    return *this;
  }
  ~ShortText() { release(); }

  // A short text is viewed inside this object itself, so the view must not outlive it, even when
  // the text is moved elsewhere.
  std::string_view view() const {
    if (!onHeap()) return std::string_view(bytes_, static_cast<unsigned char>(bytes_[kTag]));
    return std::string_view(heapPointer(), heapSize());
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }
  const char* data() const { return view().data(); }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const char* b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const std::string& b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const ShortText& text) {
    return out << text.view();
  }

 private:
  static constexpr std::size_t kTag = 23;  // the inline length, or kOnHeap
  static constexpr unsigned char kOnHeap = 0xFF;

  bool onHeap() const { return static_cast<unsigned char>(bytes_[kTag]) == kOnHeap; }
  // Meaningful only while onHeap() holds; otherwise these bytes are text.
  char* heapPointer() const {
    char* pointer;
    std::memcpy(&pointer, bytes_, sizeof pointer);
    return pointer;
  }
  std::size_t heapSize() const {
    std::size_t size;
    std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
    return size;
  }
  // For constructors only, since it overwrites the bytes without releasing an earlier block. A
  // text of 23 bytes still fits inline; one of 24 goes to the heap.
  void assign(std::string_view text) {
    if (text.size() <= kTag) {
      std::memcpy(bytes_, text.data(), text.size());
      bytes_[kTag] = static_cast<char>(text.size());
      return;
    }
    char* pointer = new char[text.size()];
    std::memcpy(pointer, text.data(), text.size());
    std::size_t size = text.size();
    std::memcpy(bytes_, &pointer, sizeof pointer);
    std::memcpy(bytes_ + sizeof(char*), &size, sizeof size);
    bytes_[kTag] = static_cast<char>(kOnHeap);
  }
  void release() {
    if (onHeap()) delete[] heapPointer();
    bytes_[kTag] = 0;
  }

  // Plain chars promise no alignment for a pointer or size, hence the memcpy calls that store and
  // load them.
  char bytes_[24];
};

static_assert(sizeof(ShortText) == 24);

}  // namespace kestavorni
