// Pictures written by the file writer, each checked by a decoder of its own (identify, file,
// opj_dump, pdfinfo) run as a child process.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <regex>

#include "tests/unit/writer_fixture.h"

namespace tavrin::writer {
namespace {

using test::WriterFixture;

// A 40 x 30 PNG with four colours and a transparent stripe.
constexpr const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAAeCAYAAABe3VzdAAAAO0lEQVR42u3OsREAMAgDMUbP5uRYII0rcsJ8r+qqToo3"
    "/woQEBAQEBAQcDcw9M2dJEBAQEBAQEDAv4EXdfjPKKikp1sAAAAASUVORK5CYII=";

// The commands go through a shell, so the single quotes keep spaces and wildcards in a path
// literal. The path itself must hold no single quote, which would end the quoting.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The standard output of a command, or none when it cannot be run or fails.
std::optional<std::string> run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"),
                                             ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer;
  size_t count;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
    out.append(buffer.data(), count);
  // release() takes the pipe from its deleter before the close here, as closing it a second time
  // would be undefined. This close yields the exit status, so a command that printed something but
  // ended nonzero still counts as failed.
  if (::pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

bool haveTool(const char* name) { return run(std::string("command -v ") + name).has_value(); }

void requireTools() {
  for (const char* tool : {"identify", "file", "opj_dump", "pdfinfo"})
    if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
}

// What the independent decoders see in a written picture.
struct Decoded {
  std::string format;       // identify's format name, for the bitmap formats
  std::string description;  // file's description
};

// A decoder that fails leaves "(unreadable)" in its field, so a comparison on that field fails and
// shows the word, instead of the test throwing on an empty optional.
Decoded decoded(const std::string& path) {
  return Decoded{run("identify -format '%m %w %h' " + quoted(path)).value_or("(unreadable)"),
                 run("file -b " + quoted(path)).value_or("(unreadable)")};
}

TEST(ImageEncoder, EachFormatNameGivesItsFormat) {
  requireTools();
  struct Case {
    const char* imageType;
    const char* identified;   // identify's answer, or "" for the documents
    const char* description;  // a part of file's description
  };
  // Names are matched exactly: "jpg" gives JPEG but "JPG" falls back to PNG, as do the empty and
  // the unknown name. "jpeg" stands for JPEG 2000, not for the plain JPEG that "jpg" gives.
  const Case cases[] = {
      {"png", "PNG 40 30", "PNG image data, 40 x 30"},
      {"gif", "GIF 40 30", "GIF image data"},
      {"tiff", "TIFF 40 30", "TIFF image data"},
      {"jpeg", "JP2 40 30", "JPEG 2000"},
      {"jpg", "JPEG 40 30", "baseline"},
      {"bmp", "BMP 40 30", "PC bitmap"},
      {"pdf", "", "PDF document"},
      {"eps", "", "type EPS"},
      {"JPG", "PNG 40 30", "PNG image data"},
      {"Png", "PNG 40 30", "PNG image data"},
      {"", "PNG 40 30", "PNG image data"},
      {"webp", "PNG 40 30", "PNG image data"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string("imageType \"") + each.imageType + "\"");
    WriterFixture fixture;
    // The extension names no format, so imageType alone can account for the result.
    std::string path = fixture.path("picture.out");
    fixture.call("base64ToImageFile", Json{{"filePath", path},
                                           {"base64String", kPng},
                                           {"imageType", each.imageType},
                                           {"callback", "cb"}});
    EXPECT_EQ(fixture.answer(), Json({{"success", true}, {"filePath", path}}));
    Decoded seen = decoded(path);
    EXPECT_NE(seen.description.find(each.description), std::string::npos) << seen.description;
    if (*each.identified) {
      EXPECT_EQ(seen.format, each.identified);
    }
  }
}

TEST(ImageEncoder, Jpeg2000AndTheDocumentsHoldThePicture) {
  requireTools();
  WriterFixture fixture;
  // No callback is passed, so there is no answer to read. The checks below open the file as soon
  // as the call returns, which requires the operation to finish writing before that. The type is
  // also the extension, so "pdf" gives picture.pdf, the path pdfimages opens further down.
  auto write = [&](const char* type) {
    std::string path = fixture.path(std::string("picture.") + type);
    fixture.call("base64ToImageFile",
                 Json{{"filePath", path}, {"base64String", kPng}, {"imageType", type}});
    return path;
  };
  std::string dump = run("opj_dump -i " + quoted(write("jpeg"))).value_or("");
  EXPECT_TRUE(std::regex_search(dump, std::regex("x1=40, y1=30"))) << dump;

  std::string info = run("pdfinfo " + quoted(write("pdf"))).value_or("");
  // The word boundary keeps a page count such as 12 from passing as 1.
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\\b"))) << info;
  // One pixel becomes one point, so the page is exactly as large as the 40 x 30 picture.
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +40 x 30 pts"))) << info;
  std::string images = run("pdfimages -list " + quoted(fixture.path("picture.pdf"))).value_or("");
  EXPECT_TRUE(std::regex_search(images, std::regex("image +40 +30"))) << images;

  std::string eps = test::readFile(write("eps"));
  EXPECT_NE(eps.find("%%BoundingBox: 0 0 40 30"), std::string::npos);
}

TEST(ImageEncoder, ConvertsAFileToARelativePathAndReportsItAbsolute) {
  requireTools();
  WriterFixture fixture;
  std::string source = fixture.path("source.png");
  fixture.call("base64ToImageFile", Json{{"filePath", source}, {"base64String", kPng}});
  // The working folder belongs to the whole process, so it is saved here and put back right after
  // the call. The answer is read after that, so the absolute path in it must come from resolving
  // "converted.jpg" while the call ran.
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(fixture.folder);
  fixture.call("imageFileConvertToOthers", Json{{"filePath", "converted.jpg"},
                                                {"orgFilePath", source},
                                                {"imageType", "jpg"},
                                                {"callback", "cb"}});
  std::filesystem::current_path(previous);
  EXPECT_EQ(fixture.answer(),
            Json({{"success", true}, {"filePath", fixture.path("converted.jpg")}}));
  EXPECT_EQ(decoded(fixture.path("converted.jpg")).format, "JPEG 40 30");
}

TEST(ImageEncoder, WhatIsNoPictureOrCannotBeWrittenFails) {
  WriterFixture fixture;
  // This is a regular file that a later case uses as if it were a folder, so nothing can be
  // created below it.
  test::writeFile(fixture.path("plain"), "x");
  // Formats that reach other files through the imaging library are never decoded.
  std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><image href="file:///etc/hostname"/></svg>)";
  std::string mvg =
      "push graphic-context\nviewbox 0 0 4 4\nimage over 0,0 4,4 '/etc/hostname'\npop "
      "graphic-context\n";
  test::writeFile(fixture.path("drawing.svg"), svg);
  test::writeFile(fixture.path("drawing.mvg"), mvg);
  // Nothing writes to this pipe, so a plain blocking open for reading would wait for ever. The
  // case ends only if the converter turns the pipe away without such an open.
  ASSERT_EQ(::mkfifo(fixture.path("pipe").c_str(), 0600), 0);
  // The eight bytes are the PNG signature, so the start of the file looks right and the failure
  // has to come from what follows it.
  test::writeFile(fixture.path("broken.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
  struct Case {
    const char* operation;
    Json argument;
  };
  const Case cases[] = {
      {"base64ToImageFile", {{"base64String", "not base64!"}}},
      {"base64ToImageFile", {{"base64String", "aGVsbG8="}}},
      {"base64ToImageFile",
       {{"base64String", kPng}, {"filePath", fixture.path("plain") + "/in.png"}}},
      {"base64ToImageFile", {{"base64String", kPng}, {"filePath", ""}}},
      {"imageFileConvertToOthers", {{"orgFilePath", fixture.path("missing.png")}}},
      {"imageFileConvertToOthers", {{"orgFilePath", fixture.path("drawing.svg")}}},
      {"imageFileConvertToOthers", {{"orgFilePath", fixture.path("drawing.mvg")}}},
      {"imageFileConvertToOthers", {{"orgFilePath", fixture.path("broken.png")}}},
      {"imageFileConvertToOthers", {{"orgFilePath", fixture.path("pipe")}}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.argument.dump());
    Json argument = each.argument;
    // A case that names a target keeps it, the empty one included. The others share out.png, so a
    // single check after the loop covers them.
    if (!argument.contains("filePath")) argument["filePath"] = fixture.path("out.png");
    argument["callback"] = "cb";
    fixture.call(each.operation, argument);
    std::string reported = argument["filePath"].get<std::string>();
    EXPECT_EQ(fixture.answer(), Json({{"success", false}, {"filePath", reported}}));
  }
  EXPECT_FALSE(std::filesystem::exists(fixture.path("out.png")));
}

}  // namespace
}  // namespace tavrin::writer
