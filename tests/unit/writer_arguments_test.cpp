// The file writer's argument reader must read every text exactly as the JSON reader does,
// only faster for the large value: the ordinary reader is the oracle here.
#include "writer/writer_arguments.h"

#include <gtest/gtest.h>

#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "writer/byte_array.h"

namespace tavrin::writer {
namespace {

// Key order is the writer's own business; the comparison ignores it.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

// The argument object that the reader's result stands for, with the large value put back.
Json asObject(WriterArguments read, std::string_view key) {
  Json object = read.object;
  if (read.bytes) {
    Json values = Json::array();
    for (unsigned char byte : *read.bytes) values.push_back(byte);
    object[std::string(key)] = values;
  }
  if (read.plainText) object[std::string(key)] = std::string(*read.plainText);
  return object;
}

// What the ordinary reader gives, with "data" turned into bytes as the writer would.
Json expectedObject(std::string_view text, std::string_view key) {
  Json object = bridge::UtilTool::argumentObject(text);
  if (key == "data" && object.contains("data") && object["data"].is_array()) {
    try {
      std::string bytes = ByteArray::ofJson(object["data"]).takeBytes();
      Json values = Json::array();
      for (unsigned char byte : bytes) values.push_back(byte);
      object["data"] = values;
    } catch (const bridge::ConversionError&) {
      // Left as JSON: the writer fails on it when it forms the bytes.
    }
  }
  return object;
}

TEST(WriterArguments, ReadEveryTextAsTheJsonReaderDoes) {
  const char* byteTexts[] = {
      R"({"data":[1,2,3],"callback":"cb"})",
      " \n{ \"data\" : [ 1 ,\t2 ] , \"filePath\" : \"/tmp/x\" }\r\n",
      R"({"data":[256,-1,65,-0,0,300]})",
      R"({"data":[1.9,-1.5,2e1,1E+2,5e-1,0.0]})",
      R"({"data":[99999999999999999999,-9223372036854775809,18446744073709551615,1e400]})",
      R"({"data":[123456789012345678,1234567890123456789]})",
      R"({"data":[]})",
      R"({"data":[ ]})",
      R"({"data":[1],"data":[2]})",
      R"({"data":[1],"data":"x"})",
      R"({"data":"x","data":[3]})",
      R"({"d\u0061ta":[5]})",
      R"({"data":[1,"2",true,null]})",
      R"({"data":{"a":[1,2]},"x":[{"y":"]"}]})",
      R"({"callback":"a.b[\"c\"]","data":[9]})",
      R"({})",
      R"({"data":[01]})",
      R"({"data":[1,]})",
      R"({"data":[1 2]})",
      R"({"data":[-]})",
      R"({"data":[1.]})",
      R"({"data":[1e]})",
      R"({"data":[.5]})",
      R"({"data":[1]} x)",
      R"({"data":[1]}})",
      R"({"data":[1],})",
      R"({,"data":[1]})",
      R"({"data" [1]})",
      R"({"data":[1])",
      R"({"data":[1)",
      R"({"a":"\ud800"})",
      "{\"a\":\"\xff\"}",
      "{\"a\":\"tab\there\"}",
      R"([1,2])",
      R"("text")",
      "",
      "not json",
  };
  for (const char* text : byteTexts) {
    SCOPED_TRACE(text);
    WriterArguments read =
        readWriterArguments(bridge::Argument::text(text), "data", LargeValue::ByteArray);
    EXPECT_EQ(unordered(asObject(read, "data")), unordered(expectedObject(text, "data")));
  }
}

// Arrays of numbers as pages write them are read without a JSON value per element.
TEST(WriterArguments, NumberArraysAreReadStraightFromTheText) {
  const char* texts[] = {
      R"({"data":[0,1,22,255,256,-1,3.5,1e2,12345678901234567890],"callback":"cb"})",
      "{\"data\" : [ 1 , 2,\n 300\t,4 ] }",
      R"({"data":[7]})",
      R"({"data":[]})",
  };
  for (const char* text : texts) {
    WriterArguments read =
        readWriterArguments(bridge::Argument::text(text), "data", LargeValue::ByteArray);
    EXPECT_TRUE(read.bytes.has_value()) << text;
    EXPECT_FALSE(read.object.contains("data")) << text;
  }
}

TEST(WriterArguments, TakeOnlyPlainBase64TextAsAView) {
  struct Case {
    const char* text;
    bool view;
  };
  const Case cases[] = {
      {R"({"base64String":"QUJD","callback":"cb"})", true},
      {R"({"base64String":""})", true},
      {R"({"base64String":"QU\/JD"})", false},
      {R"({"base64String":"QU\nJD"})", false},
      {"{\"base64String\":\"Q\xc3\xa9\"}", false},
      {R"({"base64String":12})", false},
      {R"({"base64String":"a","base64String":"b"})", true},
      {R"({"base64String":"a","base64String":null})", false},
      {R"({"base64String":"unterminated})", false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    WriterArguments read = readWriterArguments(bridge::Argument::text(each.text), "base64String",
                                               LargeValue::PlainText);
    EXPECT_EQ(read.plainText.has_value(), each.view);
    EXPECT_EQ(unordered(asObject(read, "base64String")),
              unordered(expectedObject(each.text, "base64String")));
  }
}

TEST(WriterArguments, NoneIsEmptyAndAnythingElseThatIsNotTextFails) {
  WriterArguments none =
      readWriterArguments(bridge::Argument::none(), "data", LargeValue::ByteArray);
  EXPECT_EQ(none.object, Json::object());
  EXPECT_FALSE(none.bytes);
  EXPECT_THROW(readWriterArguments(bridge::Argument::number(1), "data", LargeValue::ByteArray),
               bridge::ConversionError);
  EXPECT_THROW(readWriterArguments(bridge::Argument::opaque(), "data", LargeValue::ByteArray),
               bridge::ConversionError);
}

}  // namespace
}  // namespace tavrin::writer
