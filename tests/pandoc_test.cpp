// examples/ruby.md through the real pandoc and this filter, the way an author would use them.
// pandoc is required: a machine without it fails here rather than passing unseen.
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Single-quoted for sh, so that any path survives.
std::string quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'')
      out.append("'\\''");
    else
      out.push_back(c);
  }
  return out.append("'");
}

// The command's exit status; -1 when it did not end normally.
int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

const fs::path kSource = KESTAVORNI_SOURCE_DIR;
const std::string kRestamp = "python3 " + quoted(kSource / "tools" / "restamp.py");

class WithPandoc : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(shell("command -v pandoc >/dev/null 2>&1"), 0)
        << "pandoc is not on PATH; these tests need it (on Debian: apt-get install pandoc)";
    std::string pattern = (fs::temp_directory_path() / "kestavorni-pandoc-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "no temporary directory";
    dir_ = pattern;

    // The example as this pandoc writes it, and the API version it speaks.
    native_ = dir_ / "native.json";
    ASSERT_EQ(shell("pandoc -f markdown -t json " + quoted(kSource / "examples" / "ruby.md") +
                    " -o " + quoted(native_)),
              0);
    std::smatch found;
    std::string json = readFile(native_);
    ASSERT_TRUE(std::regex_search(json, found, std::regex(R"("pandoc-api-version":\[([0-9,]+)\])")))
        << json.substr(0, 200);
    version_ = found[1];
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
  fs::path native_;
  std::string version_;  // e.g. "1,22,2,1"
};

struct Rendering {
  std::string format;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST_F(WithPandoc, RendersTheRubyLinksOfTheExample) {
  // Debian's pandoc writes a newer API version than the filter reads. For documents without
  // tables (and without underlining) the element shapes used agree, so restamping the version
  // on the way in and back out is all it takes; the filter keeps its version check.
  fs::path input = dir_ / "in.json";
  ASSERT_EQ(shell(kRestamp + " 1,17,5,4 " + quoted(native_) + " " + quoted(input)), 0);

  const std::vector<Rendering> renderings = {
      {"html",
       {"<ruby>漢字<rp>(</rp><rt>かんじ</rt><rp>)</rp></ruby>",
        "<ruby>東京<rp>(</rp><rt>とうきょう</rt><rp>)</rp></ruby>",
        "<em>emphasis: <ruby>平仮名<rp>(</rp><rt>ひらがな</rt><rp>)</rp></ruby></em>",
        "<ruby>汉字<rp>(</rp><rt>hànzì</rt><rp>)</rp></ruby>",
        "<ruby>日本語<rp>(</rp><rt>にほんご</rt><rp>)</rp></ruby> with ruby</h1>",
        "<a href=\"https://pandoc.org\">pandoc</a>", ">hàn zì</a>"},
       {}},
      {"latex",
       {"\\ruby{漢字}{かんじ}", "\\ruby{東京}{とうきょう}",
        "\\emph{emphasis: \\ruby{平仮名}{ひらがな}}", "\\ruby{汉字}{hànzì}",
        "\\title{Reading \\ruby{日本語}{にほんご} with ruby}",
        "\\href{https://pandoc.org}{pandoc}"},
       {}},
      {"plain",
       {"The word かんじ means", "and とうきょう is", "emphasis: ひらがな too", "hànzì is the same",
        "Reading にほんご with ruby"},
       {"漢字", "東京", "平仮名", "日本語", "<ruby>", "\\ruby"}},
  };
  for (const Rendering& r : renderings) {
    SCOPED_TRACE(r.format);
    fs::path filtered = dir_ / (r.format + ".filtered.json");
    fs::path back = dir_ / (r.format + ".json");
    fs::path rendered = dir_ / ("rendered." + r.format);
    fs::path errors = dir_ / (r.format + ".err");
    ASSERT_EQ(shell(quoted(KESTAVORNI_EXECUTABLE) + " " + r.format + " < " + quoted(input) + " > " +
                    quoted(filtered) + " 2> " + quoted(errors)),
              0)
        << readFile(errors);
    ASSERT_EQ(shell(kRestamp + " " + version_ + " " + quoted(filtered) + " " + quoted(back)), 0);
    ASSERT_EQ(shell("pandoc -s --wrap=none -f json -t " + r.format + " " + quoted(back) + " -o " +
                    quoted(rendered)),
              0);
    std::string text = readFile(rendered);
    for (const std::string& wanted : r.present)
      EXPECT_NE(text.find(wanted), std::string::npos) << "missing " << wanted << " in\n" << text;
    for (const std::string& unwanted : r.absent)
      EXPECT_EQ(text.find(unwanted), std::string::npos) << "unwanted " << unwanted << " in\n"
                                                        << text;
  }
}

TEST_F(WithPandoc, AsAFilterNeedsAPandocOfItsApiVersion) {
  fs::path rendered = dir_ / "rendered.html";
  fs::path errors = dir_ / "filter.err";
  int status = shell("pandoc -f markdown -t html --filter " + quoted(KESTAVORNI_EXECUTABLE) + " " +
                     quoted(kSource / "examples" / "ruby.md") + " -o " + quoted(rendered) + " 2> " +
                     quoted(errors));
  if (version_.starts_with("1,17,")) {
    ASSERT_EQ(status, 0) << readFile(errors);
    EXPECT_NE(readFile(rendered).find("<ruby>漢字<rp>(</rp><rt>かんじ</rt><rp>)</rp></ruby>"),
              std::string::npos);
  } else {
    // A newer pandoc is turned away with the filter's own report, passed on by pandoc.
    EXPECT_NE(status, 0);
    EXPECT_NE(readFile(errors).find("kestavorni: Error in $: Incompatible API versions: encoded "
                                    "with [" +
                                    version_ + "] but attempted to decode with [1,17,5,4]."),
              std::string::npos)
        << readFile(errors);
  }
}

}  // namespace
