#!/usr/bin/env python3
"""Reads the fixed error texts out of the shell's C++ code, so that the tables' error lists can
be checked against the code they describe.

A code reference names one function: "window/file_operations.cpp:FileOperations::transfer" (a
member) or "window/file_operations.cpp:notFound" (a free function of that file). In its body,
an error text is what stands in one of these places, with the parts that the code fills in
shown as "<>":

  result["error"] = ...;        the text a result answers under error (also {"error", ...})
  addError(result, ...)         the same, added to earlier ones
  throw Kind(..., message);     a failure: a ScriptError reaches the calling script, any other
                                is answered or logged by the caller ("raise")
  log::error(...), log::warning(...), log::caughtFailure(..., ..., ...), and log::system(...)
                                where its text says "error"
  showErrorAlert(...)           the message of the file writer's error alert

A constant (kName = "...") of the file or of its header stands for its text, a call of a
function of the same file for the text it returns, a choice (a ? b : "c") for what the code
fills in. The functions a table entry names under "failureReturns" give the texts of their
return statements: those that hand a failure back as an optional text.

  error_texts.py REF...   prints each reference's error texts
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(]*)\((?P<raw>.*?)\)(?P=delim)"|(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])+')
  | (?P<name>[A-Za-z_]\w*(?:::[A-Za-z_~]\w*)*)
  | (?P<number>\d[\w.']*)
  | (?P<space>\s+)
  | (?P<punct>::|->|.)
""", re.S | re.X)

PLACEHOLDER = "<>"
PRINTF = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z)?[sdiufx@]")
# What every failure log carries around the text: the operation's name and the source line.
BOILERPLATE = [re.compile(p) for p in (r"[-+]\[\w+ [^\]]*\]", r"<>\s*\[Line <>\]", r"\[Line <>\]",
                                       r"^\s*error = ")]


class Token:
    def __init__(self, kind, text):
        self.kind, self.text = kind, text

    def __repr__(self):
        return f"{self.kind}:{self.text}"


def unquote(literal):
    """The text of a C++ string literal (escapes of quotes and backslashes undone)."""
    raw = re.match(r'(?:u8|u|U|L)?R"([^(]*)\((.*)\)\1"$', literal, re.S)
    if raw:
        return raw.group(2)
    body = literal[literal.index('"') + 1:-1]
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), body)


def tokens(text):
    out = []
    for match in TOKEN.finditer(text):
        kind = match.lastgroup if match.lastgroup not in ("delim", "raw") else "string"
        if match.group("string") is not None:
            kind = "string"
        if kind in ("comment", "space"):
            continue
        out.append(Token(kind, match.group(0)))
    return out


def closing(toks, at):
    """The index of the token that closes the bracket at `at`."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    depth = 0
    for i in range(at, len(toks)):
        if toks[i].text in pairs:
            depth += 1
        elif toks[i].text in pairs.values():
            depth -= 1
            if depth == 0:
                return i
    raise ValueError("unbalanced brackets")


class SourceFile:
    def __init__(self, relative, source=SOURCE):
        self.relative = relative
        with open(os.path.join(source, relative), encoding="utf-8") as text:
            self.toks = tokens(text.read())
        self.constants = self._constants(self.toks)
        header = os.path.join(source, os.path.splitext(relative)[0] + ".h")
        if os.path.exists(header):
            with open(header, encoding="utf-8") as text:
                self.constants = {**self._constants(tokens(text.read())), **self.constants}

    @staticmethod
    def _constants(toks):
        """{name: text} of the constants kName = "..." of a file, by their short names too."""
        found = {}
        for i, tok in enumerate(toks[:-2]):
            if tok.kind == "name" and toks[i + 1].text == "=" and toks[i + 2].kind == "string" \
                    and re.match(r"k[A-Z]", tok.text.split("::")[-1]):
                found[tok.text] = unquote(toks[i + 2].text)
                found[tok.text.split("::")[-1]] = found[tok.text]
        return found

    def constant(self, name):
        return self.constants.get(name.split("::")[-1])

    def body(self, name):
        """The tokens of the body of the function `name` defined in this file, or None."""
        toks = self.toks
        for i, tok in enumerate(toks):
            # A member defined in its class's header goes by its short name there.
            short = self.relative.endswith(".h") and tok.text == name.split("::")[-1]
            if tok.kind != "name" or not (tok.text == name or short or tok.text.endswith("::" + name) and "::" not in name):
                continue
            if i + 1 >= len(toks) or toks[i + 1].text != "(":
                continue
            if i > 0 and toks[i - 1].text in (".", "->", "=", "(", ",", "return", "!", "&&", "||"):
                continue
            end = closing(toks, i + 1)
            at = end + 1
            # Qualifiers and a trailing return type stand between the parameters and the body.
            while at < len(toks) and toks[at].text not in ("{", ";", ")", ",", "}", ":"):
                at += 1
            if at < len(toks) and toks[at].text == "{":
                return toks[at + 1:closing(toks, at)]
        return None


def skeleton(expression, file, seen=()):
    """The text that `expression` (tokens) builds: its literals in order, "<>" for the rest."""
    parts = []
    i = 0
    while i < len(expression):
        tok = expression[i]
        if tok.kind == "string":
            parts.append(unquote(tok.text).replace("<", "‹").replace(">", "›"))
        elif tok.kind == "name" and file.constant(tok.text) is not None:
            parts.append(file.constant(tok.text))
        elif tok.kind == "name" and i + 1 < len(expression) and expression[i + 1].text == "(" \
                and tok.text not in seen and file.body(tok.text) is not None and "::" not in tok.text:
            returned = returned_texts(file, tok.text, seen + (tok.text,))
            parts.append(returned[0] if len(returned) == 1 else PLACEHOLDER)
            i = closing(expression, i + 1)
        elif tok.text == "(" and any(t.text == "?" for t in expression[i:closing(expression, i)]):
            # A choice, (reason ? reason : "unknown"), is what the code fills in.
            parts.append(PLACEHOLDER)
            i = closing(expression, i)
        elif tok.text in ("+", "(", ")", ",", "std::string", "std::string_view", "{", "}"):
            pass
        else:
            parts.append(PLACEHOLDER)
        i += 1
    return "".join(parts)


def canonical(text):
    """The comparable form of an error text: what the code fills in as "<>", printf
    specifiers too, the operation name and line of failure logs left out, spaces trimmed."""
    text = re.sub(r"<[^<>]*>", PLACEHOLDER, text)
    text = PRINTF.sub(PLACEHOLDER, text)
    text = re.sub(r"(?:<>)+", PLACEHOLDER, text)
    for pattern in BOILERPLATE:
        text = pattern.sub("", text)
    text = re.sub(r"(?:<>)+", PLACEHOLDER, text.strip())
    return text.strip()


def is_fixed(text):
    """Whether a canonical text holds anything but what the code fills in."""
    return bool(re.sub(r"<>|[\s:;,.=+\-\[\]]", "", text))


def split_arguments(toks):
    """The tokens of each argument of a call, `toks` being those between its brackets."""
    arguments, current, depth = [], [], 0
    for tok in toks:
        if tok.text in "([{" and tok.kind == "punct":
            depth += 1
        elif tok.text in ")]}" and tok.kind == "punct":
            depth -= 1
        if tok.text == "," and depth == 0:
            arguments.append(current)
            current = []
        else:
            current.append(tok)
    arguments.append(current)
    return arguments


def statement_end(toks, at):
    depth = 0
    for i in range(at, len(toks)):
        if toks[i].text in "([{" and toks[i].kind == "punct":
            depth += 1
        elif toks[i].text in ")]}" and toks[i].kind == "punct":
            if depth == 0:
                return i
            depth -= 1
        elif toks[i].text == ";" and depth == 0:
            return i
    return len(toks)


def format_text(arguments, file):
    """A log call's text: its format with the arguments that are literals put in."""
    fmt = skeleton(arguments[0], file)
    given = iter(arguments[1:])

    def fill(match):
        argument = next(given, [])
        if len(argument) == 1 and argument[0].kind == "string":
            return unquote(argument[0].text)
        value = file.constant(argument[0].text) if len(argument) == 1 else None
        if value is not None and not value.startswith(("-[", "+[")):
            return value
        return PLACEHOLDER
    return PRINTF.sub(fill, fmt)


def error_texts_of_body(toks, file):
    """[(canonical text, how)] of the error texts in a body; how is "answer" (under error),
    "log", "alert", "throw" (a script error) or "raise" (a failure that the caller answers or
    logs)."""
    found = []
    for i, tok in enumerate(toks):
        text, how = None, None
        call = i + 1 < len(toks) and toks[i + 1].text == "("
        if tok.kind == "string" and unquote(tok.text) == "error" and i >= 1 and toks[i - 1].text == "[" \
                and i + 2 < len(toks) and toks[i + 1].text == "]" and toks[i + 2].text == "=":
            text, how = skeleton(toks[i + 3:statement_end(toks, i + 3)], file), "answer"
        elif tok.kind == "string" and unquote(tok.text) == "error" and i >= 1 and toks[i - 1].text == "{" \
                and i + 1 < len(toks) and toks[i + 1].text == ",":
            text, how = skeleton(toks[i + 2:closing(toks, i - 1)], file), "answer"
        elif tok.text == "addError" and call:
            arguments = split_arguments(toks[i + 2:closing(toks, i + 1)])
            text, how = skeleton(arguments[-1], file), "answer"
        elif tok.text == "throw":
            thrown = toks[i + 1:statement_end(toks, i + 1)]
            # The message is the last argument of the exception made: Kind(..., message).
            if len(thrown) > 1 and thrown[0].kind == "name" and thrown[1].text in "({":
                thrown_arguments = split_arguments(thrown[2:closing(thrown, 1)])
                text = skeleton(thrown_arguments[-1], file)
            else:
                text = skeleton(thrown, file)
            how = "throw" if thrown and thrown[0].text.endswith("ScriptError") else "raise"
        elif tok.text in ("log::error", "log::warning", "log::system") and call:
            text, how = format_text(split_arguments(toks[i + 2:closing(toks, i + 1)]), file), "log"
            # The system log also takes lines that report no failure; those name none.
            if tok.text == "log::system" and "error" not in text:
                text = None
        elif tok.text == "showErrorAlert" and call:
            text, how = skeleton(split_arguments(toks[i + 2:closing(toks, i + 1)])[0], file), "alert"
        elif tok.text == "log::caughtFailure" and call:
            arguments = split_arguments(toks[i + 2:closing(toks, i + 1)])
            text, how = (skeleton(arguments[2], file) if len(arguments) > 2 else None), "log"
        if text is not None:
            text = canonical(text)
            if is_fixed(text):
                found.append((text, how))
    return found


def returned_texts(file, name, seen=()):
    toks = file.body(name) or []
    found = []
    for i, tok in enumerate(toks):
        if tok.text == "return":
            text = skeleton(toks[i + 1:statement_end(toks, i + 1)], file, seen or (name,))
            if is_fixed(canonical(text)):
                found.append(text)
    return found


_files = {}


def source_file(relative, source=SOURCE):
    key = (source, relative)
    if key not in _files:
        _files[key] = SourceFile(relative, source)
    return _files[key]


def resolve(reference, source=SOURCE):
    """(SourceFile, body tokens) of a code reference; raises LookupError when it names nothing."""
    relative, _, name = reference.partition(":")
    if not name:
        raise LookupError(f"{reference}: a reference is file:function")
    try:
        file = source_file(relative, source)
    except OSError:
        raise LookupError(f"{reference}: no such file") from None
    body = file.body(name)
    if body is None:
        raise LookupError(f"{reference}: no such function in {relative}")
    return file, body


def error_texts(reference, source=SOURCE):
    """[(canonical text, how)] of the error texts in the function of `reference`."""
    file, body = resolve(reference, source)
    return error_texts_of_body(body, file)


def failure_returns(reference, source=SOURCE):
    """[(canonical text, "raise")] of the texts that the function of `reference` returns as
    failures, for its caller to answer or log."""
    file, _ = resolve(reference, source)
    texts = [canonical(t) for t in returned_texts(file, reference.partition(":")[2])]
    return [(t, "raise") for t in texts if is_fixed(t)]


def literals(reference, source=SOURCE):
    """Every text of a literal (or constant) in the function of `reference`, canonical."""
    file, body = resolve(reference, source)
    texts = [canonical(unquote(t.text)) for t in body if t.kind == "string"]
    texts += [canonical(file.constant(t.text)) for t in body if t.kind == "name" and file.constant(t.text) is not None]
    return texts


def covered(piece, pool):
    """Whether `piece` is made of texts of the pool: runs of four characters or more, or of
    punctuation and spaces only, each found in one literal."""
    at = 0
    while at < len(piece):
        end = len(piece)
        while end > at and not any(piece[at:end] in literal for literal in pool):
            end -= 1
        run = piece[at:end]
        if not run or (len(run) < 4 and re.search(r"\w", run)):
            return False
        at = end
    return True


def occurs_in(text, references, source=SOURCE):
    """Whether every fixed part of the canonical `text` is made of literals of the references."""
    pool = [literal for reference in references for literal in literals(reference, source)]
    pieces = [piece for piece in canonical(text).split(PLACEHOLDER)]
    return all(covered(piece, pool) for piece in pieces if piece.strip())


def operation_texts(op, source=SOURCE):
    """[(canonical text, how)] of every error text that the code references of a table entry
    ("code", and "failureReturns" for functions that return their failures) give."""
    texts = []
    for reference in op.get("code", []):
        texts += error_texts(reference, source)
    for reference in op.get("failureReturns", []):
        texts += failure_returns(reference, source)
    return texts


def problems(op, source=SOURCE):
    """What is wrong with a table entry's error list against its code: texts of the code that
    it does not list, listed texts that its code does not hold, and ways ("as") that differ
    from the code's. Empty when the list and the code agree."""
    found = []
    references = op.get("code", []) + op.get("failureReturns", [])
    try:
        in_code = operation_texts(op, source)
    except LookupError as failure:
        return [str(failure)]
    listed = {canonical(error["text"]): error for error in op.get("errors", [])}
    unreachable = {canonical(entry["text"]) for entry in op.get("unreachable", [])}
    for text, how in in_code:
        error = listed.get(text)
        if error is None and text not in unreachable:
            found.append(f"its code {'answers' if how == 'answer' else 'has'} {text!r} ({how}), which it does not list")
        elif error is not None and how != "raise" and error["as"] != how:
            found.append(f"it lists {text!r} as {error['as']}, but its code makes it {how}")
    known = {text for text, _ in in_code}
    for text in list(listed) + sorted(unreachable):
        if text not in known and not occurs_in(text, references, source):
            found.append(f"it lists {text!r}, which its code does not hold")
    return found


if __name__ == "__main__":
    for ref in sys.argv[1:]:
        print(ref)
        for text, how in error_texts(ref) + failure_returns(ref):
            print(f"    {how}: {text}")
