"""The error lists of the reference pages against the code they describe: each operation of
the tables names the functions of its code, every fixed error text those functions answer or
log is listed, and every listed text is in them. The reader of the code is checked on small
sources, and a text added to an operation's code without a table entry fails the check."""

import json
import os
import shutil
import sys
import tempfile
import unittest

from api_paths import SOURCE, TABLES

sys.path.insert(0, os.path.join(SOURCE, "tools", "api"))
import error_texts  # noqa: E402


def operations():
    """[(property, operation)] of every operation of the tables, the internal ones too; the
    operations that stand for a property are left out."""
    found = []
    for name in sorted(os.listdir(TABLES)):
        with open(os.path.join(TABLES, name), encoding="utf-8") as source:
            table = json.load(source)
        fields = {field["name"] for field in table["fields"]}
        found += [(table["property"], op) for op in table["operations"] if op["name"] not in fields]
    return found


def common_errors():
    with open(os.path.join(SOURCE, "tools", "api", "common_errors.json"), encoding="utf-8") as source:
        return json.load(source)["errors"]


# Small sources for the reader: what each function's error texts are, and how each shows.
SAMPLE = r'''
namespace {
constexpr const char* kMissing = "file is not exists.";
constexpr const char* kName = "-[Sample step:]";
std::string notFound(const std::string& path) { return path + " is not exists."; }
std::optional<std::string> load() {
  if (broken) return "the bundle is broken";
  return std::nullopt;
}
}  // namespace

void Sample::answered(Json& result, const std::string& path) {
  result["error"] = "call method error: " + path + " is file";
  result["error"] = kMissing;
  result["error"] = notFound(path);
  result["error"] = failure.what();
  addError(result, "no file manager could show the items");
  answer(callback, {{"success", false}, {"error", "invalid offset"}});
}

void Sample::logged() {
  log::error("%s%s [Line %d] ", failure.what(), kName, __LINE__);
  log::warning("can't find [%s] plugin%s [Line %d] ", path.c_str(), kName, __LINE__);
  log::error("utilTool error = %s%s [Line %d] ", "the text has no brackets", kName, __LINE__);
  log::caughtFailure(kName, SourceLine::current(), "the store is closed");
  log::system("addMethod:%s", added ? "YES" : "NO");
  log::system("found a error = %s", failure.what());
  // result["error"] = "a comment is no code";
}

void Sample::raised(const std::string& key) {
  if (bad) throw bridge::ScriptError(std::string(key) + " is not a finite number");
  if (worse) throw std::system_error(errno, std::generic_category(), "cannot flush " + key);
  showErrorAlert(std::string(kCantSave), reason);
  throw std::runtime_error("cannot load " + key + ": " + (reason ? reason : "unknown reason"));
}
'''
SAMPLE_HEADER = 'class Sample {\n  static constexpr std::string_view kCantSave = "Can\'t save file";\n};\n'


class ErrorListsFollowTheCode(unittest.TestCase):
    def test_every_operation_names_its_code(self):
        for prop, op in operations():
            with self.subTest(f"{prop}.{op['name']}"):
                self.assertTrue(op.get("code"), "the table names no code for it")
                for reference in op["code"] + op.get("failureReturns", []):
                    error_texts.resolve(reference)

    def test_each_operation_lists_the_errors_of_its_code(self):
        for prop, op in operations():
            with self.subTest(f"{prop}.{op['name']}"):
                self.assertEqual(error_texts.problems(op), [])

    def test_the_common_errors_are_those_of_their_code(self):
        for error in common_errors():
            with self.subTest(error["text"]):
                texts = [text for reference in error["code"] for text, _ in error_texts.error_texts(reference)]
                self.assertEqual(texts, [error_texts.canonical(error["text"])])


class TheReaderOfTheCode(unittest.TestCase):
    def setUp(self):
        self.source = tempfile.mkdtemp(prefix="tavrin-errors-")
        self.addCleanup(shutil.rmtree, self.source, True)
        os.makedirs(os.path.join(self.source, "sample"))
        for name, text in (("sample.cpp", SAMPLE), ("sample.h", SAMPLE_HEADER)):
            with open(os.path.join(self.source, "sample", name), "w", encoding="utf-8") as out:
                out.write(text)

    def texts(self, name):
        return error_texts.error_texts("sample/sample.cpp:" + name, self.source)

    def test_it_finds_each_kind_of_error_text(self):
        cases = {
            "Sample::answered": [("call method error: <> is file", "answer"), ("file is not exists.", "answer"),
                                 ("<> is not exists.", "answer"), ("no file manager could show the items", "answer"),
                                 ("invalid offset", "answer")],
            "Sample::logged": [("can't find [<>] plugin", "log"),
                               ("utilTool error = the text has no brackets", "log"),
                               ("the store is closed", "log"), ("found a error = <>", "log")],
            "Sample::raised": [("<> is not a finite number", "throw"), ("cannot flush <>", "raise"),
                               ("Can't save file", "alert"), ("cannot load <>: <>", "raise")],
        }
        for name, expected in cases.items():
            with self.subTest(name):
                self.assertEqual(self.texts(name), expected)
        self.assertEqual(error_texts.failure_returns("sample/sample.cpp:load", self.source),
                         [("the bundle is broken", "raise")])

    def test_a_reference_to_nothing_is_refused(self):
        for reference in ("sample/sample.cpp:Sample::gone", "sample/none.cpp:Sample::answered", "sample/sample.cpp"):
            with self.subTest(reference), self.assertRaises(LookupError):
                error_texts.error_texts(reference, self.source)

    def test_a_list_that_drifts_from_its_code_is_reported(self):
        op = {"code": ["sample/sample.cpp:Sample::raised"],
              "errors": [{"text": "<key> is not a finite number", "as": "throw"},
                         {"text": "cannot flush <path>", "as": "log"},
                         {"text": "Can't save file", "as": "alert"},
                         {"text": "cannot load <file>: <reason>", "as": "log"}]}
        self.assertEqual(error_texts.problems(op, self.source), [])
        cases = [
            ("a text of the code left out", lambda o: o["errors"].pop(0), "'<> is not a finite number' (throw), which it does not list"),
            ("a text the code lacks", lambda o: o["errors"].append({"text": "the disk is full", "as": "answer"}),
             "it lists 'the disk is full', which its code does not hold"),
            ("another way than the code's", lambda o: o["errors"][2].update({"as": "log"}),
             "it lists \"Can't save file\" as log, but its code makes it alert"),
        ]
        for what, change, reported in cases:
            with self.subTest(what):
                changed = json.loads(json.dumps(op))
                change(changed)
                found = error_texts.problems(changed, self.source)
                self.assertTrue(any(reported in problem for problem in found), found)

    def test_a_text_added_to_an_operations_code_fails_the_check(self):
        prop, op = next((p, o) for p, o in operations() if f"{p}.{o['name']}" == "window.getInfoFromUserDefaults")
        relative = "window/stored_data.cpp"
        os.makedirs(os.path.join(self.source, "window"))
        with open(os.path.join(SOURCE, relative), encoding="utf-8") as original:
            text = original.read()
        marker = "result[\"error\"] = kKeyNotFound;"
        self.assertIn(marker, text)
        with open(os.path.join(self.source, relative), "w", encoding="utf-8") as out:
            out.write(text.replace(marker, marker + " result[\"error\"] = \"the store went away\";"))
        self.assertEqual(error_texts.problems(op), [])
        self.assertEqual(error_texts.problems(op, self.source),
                         ["its code answers 'the store went away' (answer), which it does not list"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
