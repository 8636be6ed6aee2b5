#!/usr/bin/env python3
"""Builds the user manual and checks that it still fits the program.

1. The PDF builds (scripts/manual).
2. Every "Manual N.M" that a message in src/ cites is a section of the PDF,
   listed in its contents and printed on the page the contents give, and the
   section's title shares a word with the message that no other title has
   (the "lfolder" of a message about lfolder settings lands on the section
   about them, not merely on some section 5.3).
3. Every message in the troubleshooting tables is a text the program can
   still show: some string literal of src/ matches it, with "{}" standing for
   whatever the program fills in. A leading or trailing "…" in the manual
   stands for text the program joins on outside the literal. Each message is
   also printed in the PDF as written.

usage: check_manual.py REPO_DIR OUT_PDF
"""
import pathlib
import re
import subprocess
import sys

ELLIPSIS = "\u2026"


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def source_literals(src):
    """Every C++ string literal of src/, adjacent literals joined, unescaped."""
    literal = r'"(?:[^"\\\n]|\\.)*"'
    run_of_literals = re.compile(literal + r'(?:\s*' + literal + r')*')
    out = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for m in run_of_literals.finditer(text):
            parts = re.findall(literal, m.group(0))
            joined = "".join(p[1:-1] for p in parts)
            joined = re.sub(r'\\(.)', lambda e: {"n": "\n", "t": "\t"}.get(e.group(1), e.group(1)), joined)
            out.append((joined, path.relative_to(src.parent)))
    return out


def cited_sections(literals):
    """{section: [(message, file)]} for every literal that cites the manual."""
    cites = {}
    for text, path in literals:
        for m in re.finditer(r"\bManual (\d+(?:\.\d+)*)\b", text):
            cites.setdefault(m.group(1), []).append((text, path))
    return cites


def pdf_sections(pdf):
    """{number: (title, page)} from the contents, each checked against its page."""
    text = run("pdftotext", "-layout", str(pdf), "-")
    pages = text.split("\f")
    toc_line = re.compile(r"^\s*(\d+(?:\.\d+)*)\s+(\S.*?)\s*\.{4,}\s*(\d+)\s*$")
    sections, problems = {}, []
    for page_text in pages[:6]:
        for line in page_text.splitlines():
            m = toc_line.match(line)
            if m:
                sections[m.group(1)] = (re.sub(r"\s+", " ", m.group(2)), int(m.group(3)))
    for number, (title, page) in sections.items():
        body = pages[page - 1] if 0 < page <= len(pages) else ""
        heading = re.compile(r"^\s*" + re.escape(number) + r"\s+" + re.escape(title).replace(r"\ ", r"\s+") + r"\s*$",
                             re.M)
        if not heading.search(body):
            problems.append(f"section {number} '{title}' is not printed on page {page} as its contents say")
    return sections, problems


def words(text):
    return {w.lower() for w in re.findall(r"[A-Za-z][A-Za-z_]{3,}", text)}


def check_citations(cites, sections):
    problems = []
    for number, users in sorted(cites.items()):
        if number not in sections:
            for text, path in users:
                problems.append(f"{path}: cites Manual {number}, which the manual does not have: {text!r}")
            continue
        title = sections[number][0]
        others = [t for n, (t, _) in sections.items() if n != number]
        for text, path in users:
            shared = {w for w in words(text) - {"manual"}
                      if any(t.startswith(w) for t in words(title))
                      and not any(t.startswith(w) for o in others for t in words(o))}
            if not shared:
                problems.append(f"{path}: cites Manual {number} '{title}', which is not about this message "
                                f"(no word of the message is in that title alone): {text!r}")
    return problems


def troubleshooting_messages(chapter):
    """The first cell of every table row that quotes a message."""
    out = []
    for line in chapter.read_text(encoding="utf-8").splitlines():
        m = re.match(r'^\|\s*"(.*?)"\s*\|', line)
        if m:
            out.append(m.group(1))
    return out


def literal_pattern(literal):
    """A format string as a pattern: each "{...}" placeholder matches anything."""
    pieces = re.split(r"\{[^{}]*\}", literal)
    return re.compile(".*".join(re.escape(p) for p in pieces), re.S)


def check_troubleshooting(messages, literals):
    candidates = []
    for text, path in literals:
        fixed = re.sub(r"\{[^{}]*\}", "", text)
        if len(fixed.strip()) >= 12:
            candidates.append((literal_pattern(text), path))
    problems = []
    for message in messages:
        core = message.removeprefix(ELLIPSIS).removesuffix(ELLIPSIS)
        if not any(p.fullmatch(core) for p, _ in candidates):
            problems.append(f"troubleshooting message not found in the program: {message!r}")
    return problems


def check_printed(messages, pdf):
    """Each message as the PDF prints it: markup must not eat a part of it."""
    flat = re.sub(r"\s+", "", run("pdftotext", str(pdf), "-"))
    return [f"troubleshooting message not printed as written in {pdf.name}: {m!r}"
            for m in messages if re.sub(r"\s+", "", m) not in flat]


def main():
    repo, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    run("bash", str(repo / "scripts" / "manual"), "--out", str(out))
    literals = source_literals(repo / "src")
    sections, problems = pdf_sections(out)
    if len(sections) < 10:
        problems.append(f"only {len(sections)} sections found in the contents of {out}")
    cites = cited_sections(literals)
    if not cites:
        problems.append("no message of the program cites the manual; the check has lost its way")
    problems += check_citations(cites, sections)
    messages = troubleshooting_messages(repo / "docs" / "manual" / "10-troubleshooting.md")
    if len(messages) < 10:
        problems.append(f"only {len(messages)} messages found in the troubleshooting tables")
    problems += check_troubleshooting(messages, literals)
    problems += check_printed(messages, out)
    for p in problems:
        print("FAIL", p)
    for number, users in sorted(cites.items()):
        title = sections.get(number, ("?", 0))[0]
        print(f"Manual {number} '{title}' cited by {len(users)} message(s)")
    print(f"{len(sections)} sections, {len(messages)} troubleshooting messages checked")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
