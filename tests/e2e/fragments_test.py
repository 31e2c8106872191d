#!/usr/bin/env python3
"""The rules of <include> and of fragment files (vxcase.parse_case), on fragments written for
each test into a folder of its own: what an include becomes, and every fault that refuses it
whole."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vxcase  # noqa: E402

SAMPLE = """\
# a comment
<vars>
where   a folder
word    a word
body    the include's lines
</vars>
<file name="%{where}/a.txt" crlf="yes">
1 %{word} %{word} %ROOT%
%{body}
2
</file>
<mkdir name="%{where}/empty"/>
<edit name="%{where}/a.txt">
+%{word}
</edit>
"""


class FragmentTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.fragments = os.path.join(self.dir, "fragments")
        os.mkdir(self.fragments)

    def tearDown(self):
        self.tmp.cleanup()

    def parse(self, case, fragments):
        for name, text in fragments.items():
            with open(os.path.join(self.fragments, name + ".frag"), "w", encoding="utf-8") as f:
                f.write(text)
        path = os.path.join(self.dir, "x.case")
        with open(path, "w", encoding="utf-8") as f:
            f.write(case)
        return [(it.tag, it.attrs, it.lines, it.lineno)
                for it in vxcase.parse_case(path, self.fragments)]

    def test_include_becomes_the_fragments_items_in_its_place(self):
        table = [
            # the include's lines replace %{body}, as written (%{word} there stays)
            ('<include fragment="s" where="root/d" word="語">\nx %{word}\n\n</include>\n',
             ["1 語 語 %ROOT%", "x %{word}", "", "2"]),
            # without lines the %{body} line goes
            ('<include fragment="s" where="root/d" word=""/>\n', ["1   %ROOT%", "2"]),
            ('<include fragment="s" where="root/d" word="w">one</include>\n',
             ["1 w w %ROOT%", "one", "2"]),
        ]
        for include, lines in table:
            with self.subTest(include=include):
                items = self.parse('<title>t</title>\n' + include + '<exit>0</exit>\n',
                                   {"s": SAMPLE})
                word = lines[0].split(" ")[1]
                self.assertEqual(items, [
                    ("title", {}, ["t"], 1),
                    ("file", {"name": "root/d/a.txt", "crlf": "yes"}, lines, 2),
                    ("mkdir", {"name": "root/d/empty"}, None, 2),
                    ("edit", {"name": "root/d/a.txt"}, ["+" + word], 2),
                    ("exit", {}, ["0"], len(include.split("\n")) + 1),
                ])

    def test_faults_refuse_the_include(self):
        ok = SAMPLE
        table = [
            # the include
            ('<include where="a"/>', {}, 'line 1: <include> needs fragment="NAME"'),
            ('<include fragment="../s"/>', {}, 'needs fragment="NAME"'),
            ('<include fragment="t"/>', {"s": ok}, "line 1: unknown fragment t"),
            ('<include fragment="s" where="a" word="b" wrod="c"/>', {"s": ok},
             "fragment s has no variable wrod"),
            ('<include fragment="s" where="a"/>', {"s": ok},
             "variable word of fragment s left unset"),
            ('<include fragment="s" where="a" word="b" body="c"/>', {"s": ok},
             "body is the include's own lines, not an attribute"),
            ('<include fragment="s">\nx\n</include>', {"s": '<mkdir name="a"/>\n'},
             "fragment s takes no lines"),
            # the fragment
            ('<include fragment="s"/>', {"s": '<file name="%{a}">x</file>\n'},
             "fragments/s.frag: line 1: %{a} is not declared in <vars>"),
            ('<include fragment="s" a="1"/>', {"s": '<vars>\na\nb\n</vars>\n<mkdir name="%{a}"/>\n'},
             "fragments/s.frag: variable b is never used"),
            ('<include fragment="s"/>',
             {"s": '<vars>\nbody\n</vars>\n<file name="a">\nx %{body}\n</file>\n'},
             "%{body} stands alone on a content line"),
            ('<include fragment="s"/>',
             {"s": '<vars>\nbody\n</vars>\n<file name="%{body}">\nx\n</file>\n'},
             "%{body} stands alone on a content line"),
            ('<include fragment="s"/>',
             {"s": '<vars>\nbody\n</vars>\n<file name="a">%{body}</file>\n'},
             "%{body} stands alone on a content line"),
            ('<include fragment="s"/>', {"s": '<run program="vxecho"/>\n'},
             "fragments/s.frag: line 1: unknown tag <run>"),
            ('<include fragment="s"/>', {"s": '<include fragment="s"/>\n'},
             "unknown tag <include>"),
            ('<include fragment="s"/>', {"s": '<vars>\na\n</vars>\n<vars>\nb\n</vars>\n'},
             "line 4: one <vars> block"),
            ('<include fragment="s" a="1"/>', {"s": '<vars>\na\na\n</vars>\n<mkdir name="%{a}"/>\n'},
             "line 1: variable 'a'"),
            ('<include fragment="s"/>', {"s": '<vars>\nA\n</vars>\n'}, "line 1: variable 'A'"),
            ('<include fragment="s"/>', {"s": '<vars>\nfragment\n</vars>\n'},
             "variable 'fragment'"),
        ]
        for include, fragments, message in table:
            with self.subTest(include=include, fragments=fragments):
                with self.assertRaises(vxcase.CaseError) as caught:
                    self.parse(include + "\n", fragments)
                self.assertIn(message, str(caught.exception))

    def test_the_tags_a_case_has_stay_unknown_to_a_case(self):
        with self.assertRaises(vxcase.CaseError) as caught:
            self.parse("<vars>\na\n</vars>\n", {})
        self.assertIn("unknown tag <vars>", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
