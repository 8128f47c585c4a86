# SPDX-License-Identifier: GPL-3.0-or-later
"""English-like tagline corpora for bench/run.

Words are drawn by Zipf's law (the word of rank r with weight r ** -1.1):
first the commonest words of English in their order of frequency, with the
benchmark's needles and a tagline file's own words ("tagline", "BBS") put
at their rank in such a file, then the words of the system dictionary
(wamerican), shuffled, as the long tail. So
letters, common words and the words that merely hold a needle ("task",
"basket", "stationary", "thanksgiving", "northeastern") come at about the
rates of real text, and the needles are found at realistic rates too. A
line is 4 to 19 words, its first capitalised, with the punctuation of
sentences; a few lines are shouted in capitals. One line in two hundred is
Greek, another Russian, and one English line in a hundred holds an
accented word, so the counting of characters meets UTF-8 as a tagline file
has it.

A pool of distinct lines is drawn first and the corpus is written from it
in random order, which keeps writing a gigabyte to seconds; the rates of
the pool are those of the corpus.
"""

import random
from pathlib import Path

DICTIONARY = Path("/usr/share/dict/words")

# The commonest English words, commonest first (after the usual frequency
# lists of written and spoken English).
COMMON = """
the of and to a in is you that it i for was on are with as be this have
at he not but they his from or by we what all can your one had there an
if so do will my about which their me said would when were out up them
like time just no has she her more been how some get who its know people
into than other then could only now any these well see make over our
also way because go him good think new very first may even back after
should here us work those much where day well year through why life down
man world most take say still right never things too many come
same off thing own again want long little great last must old does
another made before mean let tell being place find under day between
while might always something both nothing each going love money look
better every home until give part without against end few since keep
help ever around last real once put sure computer next best read days
mind head away done enough night word why far hand seem feel
small left try got school high run believe number another stop god
fact face already yet family heard often whole together either
point car young later truth less war night kind free name
course yes four state question system friend problem ago life money
week five sometimes live large line lot cannot open turn power else
mother case book country public hard big reason course law water best
second women children sense city human mail least rather early dog cat
body idea three half side business hour game sound ago eyes government
woman hear quite job full light close door matter far run true
speak heart become gone war office stand start six black able white
program ten words level care order play near important beer coffee
western northern southern wife king forget lose poor red blue
paper clear sleep wrong story hope
"""

# Words put at a rank of their own: the benchmark's needles where their
# frequency in English puts them ("station" some 70 times in a million
# words), and a tagline file's own words where such a file has them.
PLACED = {"tagline": 150, "bbs": 300, "ask": 380, "taglines": 400,
          "thanks": 700, "station": 1000, "eastern": 1640}
# Zipf's exponent: a little over 1, so the commonest thousand words make
# some three quarters of the text, as in English.
EXPONENT = 1.1

# Greek and Russian words of everyday text, a few common ones repeated so
# they weigh more; the benchmark's needles are among them.
GREEK = """
και το να η ο της που με τα σε την είναι δεν για από θα ένα τον στο
στην ότι αλλά μου σου τι πολύ καλά ευχαριστώ φίλος φίλοι σπίτι ζωή
αγάπη θάλασσα ήλιος νύχτα μέρα κόσμος άνθρωπος χρόνος καφές φιλοξενία
ελπίδα ουρανός δρόμος πόλη χωριό γλώσσα ιστορία
"""
RUSSIAN = """
и в не на я что он с как а то это по но она к у ты из мы за вы так же
от все было для вот только его мне еще нет о бы да спасибо друг дом
жизнь время человек мир день ночь любовь город работа вода слово
книга дорога солнце
"""
ACCENTED = "café naïve résumé déjà façade señor über jalapeño fiancée".split()

PUNCTUATION = [".", ".", ".", "!", "?", "...", ""]


def dictionary_words():
    """The system dictionary's words that are plain ASCII letters and no
    possessive, in a fixed random order."""
    if not DICTIONARY.exists():
        raise SystemExit(f"{DICTIONARY} is missing: install wamerican")
    words = sorted({w for w in DICTIONARY.read_text(errors="replace").split()
                    if w.isascii() and w.isalpha()})
    random.Random(7).shuffle(words)
    return words


class EnglishModel:
    def __init__(self):
        head = list(dict.fromkeys(COMMON.split()))
        seen = {w.lower() for w in head} | set(PLACED)
        tail = [w for w in dictionary_words() if w.lower() not in seen]
        self.words = head + tail
        for word, rank in sorted(PLACED.items(), key=lambda p: p[1]):
            self.words.insert(rank - 1, word)
        self.cum = []
        total = 0.0
        for rank in range(1, len(self.words) + 1):
            total += rank ** -EXPONENT
            self.cum.append(total)
        self.greek = GREEK.split()
        self.russian = RUSSIAN.split()

    def _sentence(self, rng, vocabulary, cum=None):
        n = rng.randint(4, 19)
        if cum is None:
            words = rng.choices(vocabulary, k=n)
        else:
            words = rng.choices(vocabulary, cum_weights=cum, k=n)
        return words

    def line(self, rng):
        roll = rng.random()
        if roll < 0.005:
            words = self._sentence(rng, self.greek)
        elif roll < 0.01:
            words = self._sentence(rng, self.russian)
        else:
            words = self._sentence(rng, self.words, self.cum)
            words = ["I" if w == "i" else w for w in words]
            if rng.random() < 0.01:
                words[rng.randrange(len(words))] = rng.choice(ACCENTED)
        for k in range(1, len(words) - 1):
            if rng.random() < 0.06:
                words[k] += ","
        text = " ".join(words)
        text = text[0].upper() + text[1:]
        if rng.random() < 0.02:
            text = text.upper()
        return text + rng.choice(PUNCTUATION)


def write_corpus(path, size, seed, plant=None, pool_size=200_000):
    """Writes about `size` bytes of CR LF taglines to `path`. `plant` is
    (word, one line in how many) to plant a word that the model never
    draws. Returns the pool's lines."""
    rng = random.Random(seed)
    model = EnglishModel()
    pool = []
    for k in range(pool_size):
        text = model.line(rng)
        if plant and k % plant[1] == 0:
            words = text.split(" ")
            words.insert(rng.randrange(len(words) + 1), plant[0])
            text = " ".join(words)
        pool.append(text.encode())
    written = 0
    with open(path, "wb") as out:
        while written < size:
            lines = rng.choices(pool, k=50_000)
            chunk = b"\r\n".join(lines) + b"\r\n"
            if written + len(chunk) > size:
                # The last chunk ends at a line end, so no line is torn.
                cut = chunk.rfind(b"\r\n", 0, size - written)
                if cut < 0:
                    break
                chunk = chunk[:cut + 2]
            out.write(chunk)
            written += len(chunk)
    return pool


def line_rate(pool, needle):
    """The share of the pool's lines that hold `needle`, case ignored (the
    corpus has no character whose folding needs more than lower())."""
    want = needle.lower()
    return sum(1 for line in pool if want in line.decode().lower()) / len(pool)
