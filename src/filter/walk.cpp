/*
 * Rewrites a document tree in place by sending its inlines through a caller's function, metadata
 * first and then the blocks. The block, inline and metadata methods call one another to go down
 * the tree, and every route to an inline ends in the one loop that calls the function. The walker
 * keeps no record of its position, so a function with state of its own depends on the visiting
 * order set here.
 */
#include "filter/walk.hpp"

#include <type_traits>

namespace kestavorni {

namespace {

// The inline constructors whose `content` is a list of inlines.
template <class T>
constexpr bool holdsInlines =
    std::is_same_v<T, Emph> || std::is_same_v<T, Strong> || std::is_same_v<T, Strikeout> ||
    std::is_same_v<T, Superscript> || std::is_same_v<T, Subscript> ||
    std::is_same_v<T, SmallCaps> || std::is_same_v<T, Quoted> || std::is_same_v<T, Link> ||
    std::is_same_v<T, Image> || std::is_same_v<T, Span>;

// Only a reference to the function is stored, so the function must outlive the walker.
class Walker {
 public:
  explicit Walker(const InlineFunction& function) : function_(function) {}

  void inlines(Inlines& list) {
    for (Inline& item : list) {
      // The contents must be done first, because the next line moves the item away. For an Emph
      // holding two Str, the calls are first Str, second Str, then the Emph with both already
      // replaced.
      contentsOf(item);
      // One result goes back into the same slot. The list never changes length, which keeps the
      // loop's iterators valid, and an inline can be replaced but not dropped or split.
      item = function_(std::move(item));
    }
  }

  void blocks(Blocks& list) {
    for (Block& item : list)
      block(item);
  }

  void blockLists(std::vector<Blocks>& lists) {
    for (Blocks& list : lists)
      blocks(list);
  }

  void meta(MetaMapping& mapping) {
    for (MetaEntry& entry : mapping)
      metaValue(entry.value);
  }

 private:
  // A type that matches no branch is passed over silently, so a new inline type with contents
  // needs a branch here or an entry in holdsInlines.
  void contentsOf(Inline& item) {
    std::visit(
        [this](auto& alternative) {
          auto& node = unbox(alternative);
          using T = std::remove_cvref_t<decltype(node)>;
          // Cite keeps inlines in several places, so it has its own branch: prefix and suffix of
          // each citation in turn, then the content.
          if constexpr (std::is_same_v<T, Cite>) {
            for (Citation& citation : node.citations) {
              inlines(citation.citationPrefix);
              inlines(citation.citationSuffix);
            }
            inlines(node.content);
          } else if constexpr (std::is_same_v<T, Note>) {
            // A note leads from inline level back to blocks, which makes the recursion run through
            // both levels.
            blocks(node.content);
          } else if constexpr (holdsInlines<T>) {
            inlines(node.content);
          }
          // Str, Code, Space, SoftBreak, LineBreak, Math and RawInline hold no inlines.
        },
        item.node());
  }

  void block(Block& item) {
    std::visit(
        [this](auto& alternative) {
          // The type is taken from the unboxed node, because the comparisons below name bare node
          // types.
          auto& node = unbox(alternative);
          using T = std::remove_cvref_t<decltype(node)>;
          if constexpr (std::is_same_v<T, Plain> || std::is_same_v<T, Para> ||
                        std::is_same_v<T, Header>) {
            inlines(node.content);
          } else if constexpr (std::is_same_v<T, LineBlock>) {
            for (Inlines& line : node.lines)
              inlines(line);
          } else if constexpr (std::is_same_v<T, BlockQuote> || std::is_same_v<T, Div>) {
            blocks(node.content);
          } else if constexpr (std::is_same_v<T, OrderedList> || std::is_same_v<T, BulletList>) {
            blockLists(node.items);
          } else if constexpr (std::is_same_v<T, DefinitionList>) {
            for (DefinitionEntry& entry : node.entries) {
              inlines(entry.term);
              blockLists(entry.definitions);
            }
          } else if constexpr (std::is_same_v<T, Table>) {
            // The caption comes first, then the head cells, then the rows from first to last. A
            // cell is itself a list of blocks, so a row is walked like the items of a list.
            inlines(node.caption);
            blockLists(node.head);
            for (std::vector<Cell>& row : node.rows)
              blockLists(row);
          }
          // CodeBlock, RawBlock, HorizontalRule and Null hold no inlines.
        },
        item.node());
  }

  // Maps and lists recurse until they reach inlines or blocks. Other kinds of metadata value match
  // no branch and stay as they are.
  void metaValue(MetaValue& value) {
    std::visit(
        [this](auto& node) {
          using T = std::remove_cvref_t<decltype(node)>;
          if constexpr (std::is_same_v<T, MetaMap>) {
            meta(node.entries);
          } else if constexpr (std::is_same_v<T, MetaList>) {
            for (MetaValue& item : node.items)
              metaValue(item);
          } else if constexpr (std::is_same_v<T, MetaInlines>) {
            inlines(node.content);
          } else if constexpr (std::is_same_v<T, MetaBlocks>) {
            blocks(node.content);
          }
        },
        value.node);
  }

  const InlineFunction& function_;
};

}  // namespace

Pandoc walkInlines(const InlineFunction& function, Pandoc document) {
  Walker walker(function);
  walker.meta(document.meta.entries);
  walker.blocks(document.blocks);
  // A by-value parameter is moved out on return, so the tree is not copied.
  return document;
}

}  // namespace kestavorni
