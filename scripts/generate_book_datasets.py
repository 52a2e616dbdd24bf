#!/usr/bin/env python3
"""Writes the built-in stand-in for the three study books into data/books/.

The program ships the books as "Indexes.json" plus one file per book (text.json,
workbook.json, manual.json). The course's own books are not available to the project,
so this script writes files of the same shape filled with placeholder study prose of
our own: the same section counts, index layout, key and title forms, line ends and
byte sizes, and every Workbook title that the journey syllabus looks up.

The output is deterministic (a fixed-seed generator of our own, no library RNG), so
re-running the script reproduces the committed files byte for byte. Run it from the
repository root:

    python3 scripts/generate_book_datasets.py [--check]

--check writes nothing and exits 1 when the committed files differ from what the
script would write.

Search markers (words that tests may rely on):
  - "lanternwick" appears in exactly one section, the Workbook's "Lesson 42";
  - "quillwort" appears in exactly two sections: Text section 100 and Manual section 13;
  - "heliotrope" appears in exactly one section, Text section 7, first in its fourth
    paragraph;
  - the words "reader", "page" and "quiet" appear in nearly every section;
  - heading words (used in titles) such as "harbour", "orchard" or "lighthouse" never
    occur in any plain text.

Every Workbook lesson's plain text begins with its title line, as the programme pages
expect: one short sentence of our own ("Today I notice a single idea."), a blank line,
then the lesson's paragraphs. The title line counts towards the lesson's length.
"""

import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "data", "books")

# Sizes of the built-in set, in bytes, and its section counts.
INDEX_BYTES = 45139
TEXT_BYTES = 3377996
WORKBOOK_BYTES = 1640296
MANUAL_BYTES = 285346
TEXT_SECTIONS = 274
WORKBOOK_SECTIONS = 379
MANUAL_SECTIONS = 31
MIN_PLAIN = 130
MAX_PLAIN = 34489
NBSP = "\u00a0"


class Rng:
    """xorshift64*: small, fast, and the same on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x >> 12)
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= (x >> 27)
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        return self.next() % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def choice(self, items):
        return items[self.below(len(items))]

    def chance(self, percent):
        return self.below(100) < percent

    def unit(self):
        return (self.next() >> 11) / float(1 << 53)

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]


# ---------------------------------------------------------------------------------------
# Prose of our own: sentences about the habits of study, built from small word lists.

SUBJECTS = [
    "The reader", "A student", "The study circle", "Each learner", "The quiet reader",
    "A patient teacher", "The morning reader", "Every participant", "A newcomer",
    "The group", "One member", "The facilitator", "A careful listener", "The notebook keeper",
    "An early riser", "A returning student", "The evening reader", "Someone new to the page",
]
VERBS = [
    "returns to", "considers", "sets aside", "notices", "writes down", "reads again",
    "lingers over", "compares", "gathers", "revisits", "underlines", "copies out",
    "thinks about", "carries", "reviews", "puts down", "comes back to", "shares",
    "looks again at", "keeps",
]
OBJECTS = [
    "the opening lines", "a single idea", "the day's exercise", "one short passage",
    "the margin notes", "a familiar question", "the last paragraph", "a page of notes",
    "the week's theme", "one simple practice", "the quiet hour", "a list of questions",
    "the chosen passage", "yesterday's reading", "a line that stood out", "the small steps",
    "the reading plan", "the practice card", "an unfinished thought", "the group's questions",
]
ADVERBIALS = [
    "without hurry", "before the evening", "at the start of the day", "with gentle attention",
    "in a notebook", "for a few minutes", "after a short pause", "while the tea cools",
    "on the way home", "before sleep", "at the kitchen table", "in the afternoon light",
    "once more", "with an open mind", "between other tasks", "in a quiet room",
    "with a pencil in hand", "by the window", "during the weekly meeting", "at a steady pace",
]
OPENERS = [
    "Then", "Later", "Afterwards", "In time", "For now", "Slowly", "Often", "Sometimes",
    "Each morning", "On most days", "At first", "By the end of the week", "Now and then",
]
CLAUSES = [
    "nothing needs to be finished today", "the page will still be there tomorrow",
    "a short practice is enough", "questions may stay open for a while",
    "the reading grows clearer with repetition", "small habits carry the study forward",
    "attention returns when it is invited", "no one is graded here",
    "the pace belongs to the reader", "rest is part of the work",
    "a quiet page can hold a great deal", "each day adds a little",
    "the notes become a map of the journey", "the same line can read differently each time",
]
STANDALONE = [
    "Read the passage once, then close the book for a minute.",
    "Practice is simple: read, pause, and read again.",
    "A notebook helps, though it is not required.",
    "Nothing here asks for speed.",
    "The group meets weekly, and every meeting begins in silence.",
    "Write one sentence about what stayed with you.",
    "If a line seems difficult, mark it and move on.",
    "Some days the reading is short, and that is fine.",
    "The reader’s notebook fills slowly, one page at a time.",
    "Return to the exercise twice today, once in the morning and once at night.",
    "Let the question rest; it will come back when it is ready.",
    "A quiet page is a good place to begin.",
    "Listening is also a way of reading.",
    "The study circle keeps no score.",
    "Read the line aloud if the room allows it.",
    "Élan comes slowly to the patient reader, and it stays.",
    "Close the notebook, breathe, and look out of the window for a while.",
    "Every reading plan has gaps — the plan simply resumes.",
    "The café near the library is a fine place to read, if it is quiet.",
    "Keep the practice card where you will see it during the day.",
]
PRACTICE = [
    "Sit quietly for five minutes and read the line again.",
    "Repeat the practice three times today, each time for a minute or two.",
    "Choose one ordinary object in the room and look at it for a while.",
    "Write the day's sentence on a card and carry it with you.",
    "When the day gets busy, pause briefly and recall the practice.",
    "At the end of the day, note one moment when you remembered the exercise.",
    "Begin with a slow breath, then read the short paragraph below.",
    "Let the practice be light; there is no wrong way to do it.",
]
# Words for exact-length filler at the very end of a text. They read as a short list of
# study words, which is fine for a closing line of placeholder prose.
FILLER = {}
for w in ("a an on in at to of is it as be by or so we do go up us "
          "the day one way now see new old sit may can yes yet "
          "read page rest note time calm slow book line hour mind open "
          "quiet study notes steady pause begin simple return gently "
          "reading morning evening patient careful attention practice listening "
          "notebooks questions everything restfulness observations").split():
    FILLER.setdefault(len(w), []).append(w)
for w in ("attentiveness", "steadfastness", "contemplations", "thoughtfulness"):
    FILLER.setdefault(len(w), []).append(w)
MAX_FILLER = max(FILLER)


def sentence(rng, workbook=False):
    roll = rng.below(100)
    if workbook and roll < 25:
        return rng.choice(PRACTICE)
    if roll < 20:
        return rng.choice(STANDALONE)
    if roll < 45:
        return "%s, %s %s %s %s." % (rng.choice(OPENERS), rng.choice(SUBJECTS).lower(),
            rng.choice(VERBS), rng.choice(OBJECTS), rng.choice(ADVERBIALS))
    if roll < 65:
        return "%s %s %s, because %s." % (rng.choice(SUBJECTS), rng.choice(VERBS),
                                          rng.choice(OBJECTS), rng.choice(CLAUSES))
    if roll < 80:
        c = rng.choice(CLAUSES)
        return "%s%s; %s." % (c[0].upper(), c[1:], rng.choice(CLAUSES))
    return "%s %s %s %s." % (rng.choice(SUBJECTS), rng.choice(VERBS), rng.choice(OBJECTS),
                             rng.choice(ADVERBIALS))


# Title lines of the Workbook's lessons, from the same study words as the prose.
TITLE_OPENERS = ["Today I", "This morning I", "For a while I", "Once more I", "Slowly I", "Now I"]
TITLE_VERBS = [
    "return to", "consider", "set aside", "notice", "write down", "read again", "linger over",
    "compare", "gather", "revisit", "underline", "copy out", "think about", "carry", "review",
    "come back to", "share", "look again at", "keep",
]


def lesson_title_lines(rng, count):
    """`count` different title lines, each one sentence."""
    lines = []
    used = set()
    while len(lines) < count:
        line = "%s %s %s." % (rng.choice(TITLE_OPENERS), rng.choice(TITLE_VERBS), rng.choice(OBJECTS))
        if line not in used:
            used.add(line)
            lines.append(line)
    return lines


def filler_phrase(rng, n):
    """Words joined by single spaces, exactly n characters long (n >= 1)."""
    words = []
    while n > MAX_FILLER:
        w = rng.choice(FILLER[rng.between(4, 10)])
        words.append(w)
        n -= len(w) + 1
    if n not in FILLER:  # only happens when n is 0 after the loop; fold into the last word
        raise AssertionError("no filler word of length %d" % n)
    words.append(rng.choice(FILLER[n]))
    return " ".join(words)


def filler_sentence(rng, n):
    """A sentence of exactly n characters (n >= 3): capitalised words and a full stop."""
    p = filler_phrase(rng, n - 1)
    return p[0].upper() + p[1:] + "."


def make_plain(rng, length, workbook=False, markers=(), ascii_only=False, one_paragraph=False):
    """Paragraphs separated by blank lines, exactly `length` characters long.

    `markers` is a list of (paragraph number, sentence) placed first in that paragraph.
    """
    markers = dict(markers)
    paragraphs = []
    total = 0  # characters so far, separators included
    current = []
    cur_len = 0
    para_target = length if one_paragraph else rng.between(120, 1300)

    def pick():
        while True:
            s = sentence(rng, workbook)
            if not ascii_only or all(ord(ch) < 128 for ch in s):
                return s

    while True:
        sep = 2 if paragraphs and not current else (1 if current else 0)
        if not current and (len(paragraphs) + 1) in markers:
            s = markers.pop(len(paragraphs) + 1)
        else:
            s = pick()
        remaining = length - total - sep
        # Keep room for a filler sentence of at least 3 characters after this one.
        if len(s) + 1 + 3 > remaining or (len(s) > remaining - 4):
            break
        current.append(s)
        cur_len += len(s) + (1 if len(current) > 1 else 0)
        total += len(s) + sep
        if cur_len >= para_target and length - total > 200:
            paragraphs.append(" ".join(current))
            current, cur_len = [], 0
            para_target = rng.between(120, 1300)
    # Close with a filler sentence that makes the length exact.
    if current:
        remaining = length - total - 1
        current.append(filler_sentence(rng, remaining))
        paragraphs.append(" ".join(current))
    else:
        remaining = length - total - (2 if paragraphs else 0)
        paragraphs.append(filler_sentence(rng, remaining))
    text = "\n\n".join(paragraphs)
    assert len(text) == length, (len(text), length)
    assert not markers, "marker paragraph beyond the text"
    return text


TRAILERS = [" ", "  ", NBSP, " " + NBSP, NBSP + NBSP, "\n", " \n", NBSP + " "]


def with_trailer(rng, body_length, percent, **kw):
    """A plain text whose total length is body_length, many ending in blanks or NBSPs."""
    trailer = ""
    if rng.chance(percent):
        trailer = rng.choice(TRAILERS)
    return make_plain(rng, body_length - len(trailer), **kw) + trailer


# ---------------------------------------------------------------------------------------
# Headings of our own, for the Text's keys.

ADJECTIVES = [
    "OPEN", "QUIET", "PATIENT", "STEADY", "GENTLE", "EARLY", "LATE", "SIMPLE", "CLEAR",
    "SMALL", "WIDE", "STILL", "WARM", "BRIGHT", "FIRST", "LAST", "LONG", "SHORT", "NARROW",
    "HIDDEN", "FAMILIAR", "ORDINARY", "UNFINISHED", "SHARED", "SILENT", "CAREFUL", "HONEST",
    "KIND", "NEW", "OLD", "DISTANT", "NEAR", "LIGHT", "DEEP", "CALM", "PLAIN", "EVEN",
    "GOLDEN", "GREEN", "BLUE",
]
NOUNS = [
    "DOOR", "LANTERN", "HARBOUR", "ORCHARD", "BRIDGE", "GARDEN", "WINDOW", "ROAD", "RIVER",
    "HILL", "FIELD", "SHORE", "TOWER", "MEADOW", "VALLEY", "STREAM", "CANDLE", "COMPASS",
    "MAP", "LEDGER", "CLOCK", "BELL", "STAIR", "COURTYARD", "HEARTH", "PATH", "GATE", "WELL",
    "TABLE", "CHAIR", "ROOM", "HOUSE", "LIBRARY", "THRESHOLD", "SEASON", "MORNING", "EVENING",
    "HOUR", "WEEK", "JOURNEY", "HARVEST", "FOUNTAIN", "KEYSTONE", "WORKSHOP", "MARKET",
    "ISLAND", "FOREST", "CLEARING", "SUMMIT", "LIGHTHOUSE", "TIDE", "COMPANION", "TRAVELLER",
    "TEACHER", "STUDENT", "NOTEBOOK", "LETTER", "PROMISE", "QUESTION", "ANSWER",
]


def heading_pool():
    pool = set()
    for a in ADJECTIVES:
        for n in NOUNS:
            pool.add("THE %s %s" % (a, n))
            pool.add("%s %s %s" % ("AN" if a[0] in "AEIOU" else "A", a, n))
            pool.add("ON THE %s %s" % (a, n))
    for n1 in NOUNS:
        for n2 in NOUNS:
            if n1 != n2:
                pool.add("THE %s AND THE %s" % (n1, n2))
                pool.add("THE %s OF THE %s" % (n1, n2))
                pool.add("%s AND %s" % (n1, n2))
    for a in ADJECTIVES:
        for n1 in NOUNS[:30]:
            for n2 in NOUNS[30:]:
                pool.add("THE %s %s OF THE %s" % (a, n1, n2))
    by_len = {}
    for h in sorted(pool):
        by_len.setdefault(len(h), []).append(h)
    return by_len


ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"]


def title_case(heading):
    small = {"AND", "OF", "THE", "A", "AN", "ON"}
    words = heading.split(" ")
    out = []
    for i, w in enumerate(words):
        if i > 0 and w in small:
            out.append(w.lower())
        elif w.startswith("“"):
            out.append("“" + w[1] + w[2:].lower())
        else:
            out.append(w[0] + w[1:].lower())
    return " ".join(out)


class HeadingPicker:
    def __init__(self, rng):
        self.rng = rng
        self.pool = heading_pool()
        self.used = set()

    def pick(self, length):
        options = [h for h in self.pool.get(length, []) if h not in self.used]
        if not options:
            return None
        h = self.rng.choice(options)
        self.used.add(h)
        return h

    def release(self, heading):
        self.used.discard(heading)


def quote_word(heading):
    """Wraps the first word that is not a small word in typographic quotation marks."""
    words = heading.split(" ")
    for i, w in enumerate(words):
        if w not in ("THE", "A", "AN", "ON", "AND", "OF"):
            words[i] = "“" + w + "”"
            break
    return " ".join(words)


# ---------------------------------------------------------------------------------------
# The three books' section lists: (key, title, plain) in reading order.

def text_keys(rng):
    """Keys of the Text's 274 sections: chapter openings and numbered sections."""
    chapters = 31
    counts = [7] * chapters
    extra = TEXT_SECTIONS - chapters - sum(counts)  # 274 - 31 - 217 = 26
    while extra > 0:
        c = rng.below(chapters)
        if counts[c] < 11:
            counts[c] += 1
            extra -= 1
    for _ in range(12):  # some variety: move sections between chapters
        a, b = rng.below(chapters), rng.below(chapters)
        if counts[a] > 4 and counts[b] < 11:
            counts[a] -= 1
            counts[b] += 1
    layout = []  # (chapter, section number or 0)
    for c in range(chapters):
        layout.append((c + 1, 0))
        for s in range(counts[c]):
            layout.append((c + 1, s + 1))
    assert len(layout) == TEXT_SECTIONS
    return layout


def build_text(rng):
    layout = text_keys(rng)
    picker = HeadingPicker(rng)
    # Key lengths: chapter openings "Chapter N: Heading", sections "N.R. HEADING".
    quoted = set()
    numbered = [i for i, (_, s) in enumerate(layout) if s]
    for i in sorted(rng.below(len(numbered)) for _ in range(4)):
        quoted.add(numbered[i])
    shortest = numbered[0]   # "1.I. " and a heading of 9: a key of exactly 14 characters
    longest = numbered[150]  # a key of exactly 47 characters
    quoted.discard(shortest)
    quoted.discard(longest)

    def prefix(i):
        c, s = layout[i]
        return ("Chapter %d: " % c) if s == 0 else ("%d.%s. " % (c, ROMAN[s - 1]))

    headings = [None] * TEXT_SECTIONS
    for i in range(TEXT_SECTIONS):
        p = prefix(i)
        if i == shortest:
            target = 14
        elif i == longest:
            target = 47
        else:
            target = rng.between(20, 40)
        hl = target - len(p) - (2 if i in quoted else 0)
        h = None
        while h is None:
            h = picker.pick(hl)
            if h is None:
                hl += 1 if hl < 12 else -1
        headings[i] = h

    def key_of(i):
        c, s = layout[i]
        h = headings[i]
        if i in quoted:
            h = quote_word(h)
        if s == 0:
            return prefix(i) + title_case(h)
        return prefix(i) + h

    return layout, headings, key_of, picker, shortest, longest, quoted


WORKBOOK_SPECIAL = {
    "P1": "Opening Notes for Part One",
    "P2": "Opening Notes for Part Two",
    "E221": "On Returning to the Page",
    "E231": "On Keeping a Notebook",
    "E241": "On Reading Slowly",
    "E251": "On the Value of Pauses",
    "E261": "On Small Daily Habits",
    "E271": "On Listening Well",
    "E281": "On Patience With Oneself",
    "E291": "On Shared Study",
    "E301": "On Letting Questions Rest",
    "E311": "On Morning and Evening",
    "E321": "On Steady Attention",
    "E331": "On Beginning Again",
    "E341": "On Quiet Confidence",
    "E351": "On Finishing Well",
    "F": "Notes Before the Last Days",
}
WORKBOOK_CLOSING = "Closing Words for Students"
# Three lessons whose key carries a longer heading; their title is the plain "Lesson N".
WORKBOOK_LONG_LESSON_KEYS = {
    100: "Lesson 100 - Midpoint Pause",
    150: "Lesson 150 - Steady Going",
    200: "Lesson 200 - Looking Ahead",
}


def workbook_layout():
    """(key, title) pairs of the Workbook in reading order."""
    out = [(WORKBOOK_SPECIAL["P1"],) * 2]
    for n in range(1, 221):
        out.append(lesson_entry(n))
    out.append((WORKBOOK_SPECIAL["P2"],) * 2)
    for g in range(221, 361, 10):
        out.append((WORKBOOK_SPECIAL["E%d" % g],) * 2)
        for n in range(g, g + 10):
            out.append(lesson_entry(n))
    out.append((WORKBOOK_SPECIAL["F"],) * 2)
    out.append(("Lesson 361 to 365",) * 2)
    out.append((WORKBOOK_CLOSING,) * 2)
    assert len(out) == WORKBOOK_SECTIONS, len(out)
    return out


def lesson_entry(n):
    title = "Lesson %d" % n
    return (WORKBOOK_LONG_LESSON_KEYS.get(n, title), title)


MANUAL_KEYS = [
    "Foreword",
    "Who Leads a Study Circle?",
    "What Does a Circle Need to Begin?",
    "How Often Should a Circle Meet?",
    "What Makes a Good Reading Pace?",
    "How Are Questions Welcomed?",
    "What Is the Facilitator’s Role?",
    "How Long Is a Session?",
    "Is Silence Part of the Practice?",
    "What If a Member Falls Behind?",
    "How Is a Passage Chosen?",
    "Should Notes Be Shared Aloud?",
    "What Does “Steady Practice” Mean Here?",
    "How Can Disagreement Be Held Kindly?",
    "What Is the Place of Journaling?",
    "Are There Stages of Study?",
    "How Does One Prepare the Room?",
    "What About Members Who Travel Often?",
    "How Are New Members Welcomed?",
    "Is It Necessary to Finish Every Lesson?",
    "What Is Meant by a “Quiet Hour”?",
    "How Does the Circle Mark a Milestone?",
    "Can the Circle Meet at a Distance?",
    "What Is Asked of a Listener?",
    "How Should Repetition Be Understood?",
    "When Is It Time to Rest?",
    "How Does a Circle Close Its Season?",
    "What Should Happen When the Facilitator Must Step Away a Season?",
    "How Are Records of Meetings Kept?",
    "Is Any Question Too Small to Ask?",
    "Afterword and Thanks",
]


# ---------------------------------------------------------------------------------------
# Writing the files.

def jstr(s):
    return json.dumps(s, ensure_ascii=False)


def html_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def section_html(title, plain, extra_space=False):
    paras = [p for p in plain.strip(" \n" + NBSP).split("\n\n")]
    return "<h2>%s</h2>%s<p>%s</p>" % (html_escape(title.strip(" " + NBSP)),
                                       " " if extra_space else "",
                                       "</p><p>".join(html_escape(p) for p in paras))


def book_json(sections, eol):
    """sections: list of (key, title, plain, extra_space)."""
    lines = ["{"]
    for i, (key, title, plain, extra) in enumerate(sections):
        lines.append("  %s: {" % jstr(key))
        lines.append("    \"html\": %s," % jstr(section_html(title, plain, extra)))
        lines.append("    \"title\": %s," % jstr(title))
        lines.append("    \"plain\": %s" % jstr(plain))
        lines.append("  }," if i + 1 < len(sections) else "  }")
    lines.append("}")
    return (eol.join(lines) + eol).encode("utf-8")


def index_json(books):
    """books: list of (dataset key, [section keys in reading order]), in stored order."""
    eol = "\r\n"
    lines = ["{"]
    for b, (name, keys) in enumerate(books):
        lines.append("  %s: {" % jstr(name))
        for i, key in enumerate(keys):
            lines.append("    \"%d\": {" % (i + 1))
            lines.append("      \"book_section\": %s" % jstr(key))
            lines.append("    }," if i + 1 < len(keys) else "    }")
        lines.append("  }," if b + 1 < len(books) else "  }")
    lines.append("}")
    return (eol.join(lines) + eol).encode("utf-8")


def plain_lengths(rng, count, lo, hi, mean):
    """Lengths in [lo, hi], many short and few long, then scaled towards the wanted mean.

    Integer arithmetic only (no libm), so every platform draws the same lengths.
    """
    scale = 10 ** 6
    raw = []
    for _ in range(count):
        u = rng.below(scale)
        raw.append(lo + (hi - lo) * u * u * u // scale ** 3)
    total = sum(raw)
    return [max(lo, min(hi, r * mean * count // total)) for r in raw]


def flex_plain(base_seed, base_length, pad, workbook=False):
    """The adjustable section: a fixed text, then one closing paragraph of `pad` characters.

    Both parts are ASCII, and the closing paragraph holds no line breaks, so each further
    character of padding adds exactly one byte to "plain" and one to "html".
    """
    base = make_plain(Rng(base_seed), base_length, workbook=workbook, ascii_only=True)
    closing = make_plain(Rng(base_seed + 1), pad, workbook=workbook, ascii_only=True,
                         one_paragraph=True)
    return base + "\n\n" + closing


def fit_book(sections_fn, target):
    """Sizes the closing paragraph of the flex section so the file has `target` bytes.

    sections_fn(pad, extra_space) returns the section list with the flex section's closing
    paragraph `pad` characters long; extra_space adds one byte to its html.
    """
    probe = 400
    deficit = target - len(book_json(sections_fn(probe, False), EOLS[target]))
    pad = probe + deficit // 2
    assert pad >= 130, "book too large for its target size (%d)" % deficit
    data = book_json(sections_fn(pad, deficit % 2 == 1), EOLS[target])
    assert len(data) == target, (len(data), target)
    print("  flex closing paragraph: %d characters" % pad)
    return data


EOLS = {TEXT_BYTES: "\r\n", WORKBOOK_BYTES: "\n", MANUAL_BYTES: "\n"}


def titled_plain(rng, length, percent, title_line=None, **kw):
    """with_trailer, after the title line and a blank line when there is one (length counts both)."""
    if title_line is None:
        return with_trailer(rng, length, percent, **kw)
    return title_line + "\n\n" + with_trailer(rng, length - len(title_line) - 2, percent, **kw)


def sized_book(target, entries, lengths, fixed, flex, seed, trailer_percent, markers,
               workbook=False, title_lines=None):
    """Builds one book file of exactly `target` bytes.

    entries: (key, title) in reading order; lengths: wanted plain lengths, rescaled once so
    that the flex section's closing paragraph lands near 1,500 characters; fixed: lengths
    that stay as given (the shortest and longest texts, the marker sections); title_lines:
    the first line of a section's text by its position, for the sections that have one.
    """
    title_lines = title_lines or {}
    lengths = list(lengths)
    for _ in range(2):
        for i, n in fixed.items():
            lengths[i] = n
        plains = [None if i == flex else titled_plain(
            Rng(seed + i), lengths[i], trailer_percent(i), title_lines.get(i), workbook=workbook,
            markers=markers.get(i, ())) for i in range(len(entries))]

        def sections(pad, extra):
            out = []
            for i, (key, title) in enumerate(entries):
                plain = plains[i]
                if i == flex:
                    plain = flex_plain(seed + 0xF1E0, 1500, pad, workbook=workbook)
                out.append((key, title, plain, extra and i == flex))
            return out

        deficit = target - len(book_json(sections(1500, False), EOLS[target]))
        if abs(deficit) < 2000:
            return fit_book(sections, target)
        scalable = [i for i in range(len(entries)) if i not in fixed and i != flex]
        # Each character of plain text costs about two bytes (plain and html).
        scale = 1 + deficit / 2.0 / sum(lengths[i] for i in scalable)
        for i in scalable:
            lengths[i] = max(MIN_PLAIN + 1, min(MAX_PLAIN - 1, int(lengths[i] * scale)))
    raise AssertionError("book does not converge to %d bytes" % target)


def generate():
    rng = Rng(0x5EED_B00C_2026)

    # --- Keys: the Text's key lengths are tuned so that the index has its exact size.
    layout, headings, key_of, picker, shortest, longest, quoted = build_text(rng)
    wb = workbook_layout()
    wb_keys = [k for k, _ in wb]
    manual_keys = list(MANUAL_KEYS)
    text_keys_now = [key_of(i) for i in range(TEXT_SECTIONS)]

    def index_bytes(tkeys):
        return index_json([("Workbook", wb_keys), ("Manual", manual_keys), ("Text", tkeys)])

    adjustable = [i for i in range(TEXT_SECTIONS) if i not in (shortest, longest) and i not in quoted]
    guard = 0
    while True:
        deficit = INDEX_BYTES - len(index_bytes(text_keys_now))
        if deficit == 0:
            break
        guard += 1
        assert guard < 5000, "index size does not converge"
        i = rng.choice(adjustable)
        step = max(-6, min(6, deficit))
        old = headings[i]
        cur_len = len(text_keys_now[i])
        new_len = cur_len + step
        if not (15 <= new_len <= 46):
            continue
        new = picker.pick(len(old) + step)
        if new is None:
            continue
        picker.release(old)
        headings[i] = new
        text_keys_now[i] = key_of(i)
    index_data = index_bytes(text_keys_now)
    assert len({k.lower() for k in text_keys_now}) == TEXT_SECTIONS

    # --- Text titles: 229 equal their key; 45 differ (case, surrounding blanks).
    text_titles = list(text_keys_now)
    candidates = list(range(TEXT_SECTIONS))
    rng.shuffle(candidates)
    case_variants = [i for i in candidates if layout[i][1] != 0][:25]
    blank_variants = [i for i in candidates if i not in case_variants][:20]
    for i in case_variants:
        c, s = layout[i]
        h = headings[i] if i not in quoted else quote_word(headings[i])
        text_titles[i] = "%d.%s. %s" % (c, ROMAN[s - 1], title_case(h))
    for n, i in enumerate(blank_variants):
        text_titles[i] = [text_titles[i] + " ", text_titles[i] + NBSP, " " + text_titles[i],
                          text_titles[i] + "  ", NBSP + text_titles[i] + " "][n % 5]
    assert sum(1 for k, t in zip(text_keys_now, text_titles) if k != t) == 45
    assert len({t.strip(" " + NBSP).lower() for t in text_titles}) == TEXT_SECTIONS

    # --- Plain texts, sized so that each book file has its exact byte count.
    text_len = plain_lengths(rng, TEXT_SECTIONS, 600, 24000, 5900)
    text_fixed = {88: MAX_PLAIN, 6: 6400, 99: 5200}
    text_markers = {6: [(4, "A heliotrope stood in a jar by the window, and the reader "
                           "noticed it only after the third reading.")],
                    99: [(2, "Someone had pressed a sprig of quillwort between two pages, "
                             "which made the group smile.")]}
    text_data = sized_book(
        TEXT_BYTES, list(zip(text_keys_now, text_titles)), text_len, text_fixed,
        flex=200, seed=0x7E57_0000, trailer_percent=lambda i: 0 if i == 88 else 40,
        markers=text_markers)

    wb_len = []
    for key, title in wb:
        if title.startswith("Lesson "):
            wb_len.append(rng.between(900, 3300) if title != "Lesson 361 to 365" else 5200)
        else:
            wb_len.append(rng.between(3000, 9000))
    shortest_lesson = wb.index(("Lesson 47", "Lesson 47"))
    lesson42 = wb.index(("Lesson 42", "Lesson 42"))
    lessons = [i for i, (_, title) in enumerate(wb) if title.startswith("Lesson ")]
    wb_title_lines = dict(zip(lessons, lesson_title_lines(Rng(0x717E_2026), len(lessons))))
    wb_data = sized_book(
        WORKBOOK_BYTES, wb, wb_len, {shortest_lesson: MIN_PLAIN},
        flex=wb.index((WORKBOOK_CLOSING, WORKBOOK_CLOSING)), seed=0xB00C_0000,
        trailer_percent=lambda i: 0 if i == shortest_lesson else 45,
        markers={lesson42: [(1, "Light the lanternwick of attention before reading today.")]},
        workbook=True, title_lines=wb_title_lines)

    man_len = [rng.between(1800, 7000) for _ in range(MANUAL_SECTIONS)]
    man_data = sized_book(
        MANUAL_BYTES, [(k, k) for k in manual_keys], man_len, {},
        flex=MANUAL_SECTIONS - 1, seed=0x3A7E_0000, trailer_percent=lambda i: 35,
        markers={12: [(1, "One member brought a note about quillwort, and the circle "
                          "read it together.")]})

    return {
        "Indexes.json": index_data,
        "text.json": text_data,
        "workbook.json": wb_data,
        "manual.json": man_data,
    }


def main():
    check = "--check" in sys.argv[1:]
    files = generate()
    differ = False
    for name, data in files.items():
        path = os.path.join(OUT, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print("differs: %s" % path)
                differ = True
        else:
            os.makedirs(OUT, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            print("wrote %s (%d bytes)" % (path, len(data)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
