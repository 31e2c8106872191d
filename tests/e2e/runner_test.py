#!/usr/bin/env python3
"""How run_one reports a case: one that ends in an error other than a case failure (a tool of
the machine that times out, a fault of the harness) fails with the first error shown, and a
folder that stays behind is named on every path."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import vxcase  # noqa: E402

CASE = """\
<title>t</title>
<run program="vxaudit">
-h
</run>
<exit>0</exit>
"""


class RunOneTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.case = os.path.join(self.tmp.name, "x.case")
        with open(self.case, "w", encoding="utf-8") as f:
            f.write(CASE)
        self.work = os.path.join(self.tmp.name, "work")
        os.mkdir(self.work)
        self.args = argparse.Namespace(
            build_dir=self.tmp.name, source_dir=os.path.normpath(os.path.join(HERE, "..", "..")),
            mode="native", tmp=self.work, keep=False, hex=False, expect_failure=False)

    def tearDown(self):
        self.tmp.cleanup()

    def test_an_error_that_is_no_failure_fails_the_case(self):
        timeout = subprocess.TimeoutExpired(["regedit", "/S", "registry.reg"], 120)
        cleanup_error = OSError("the prefix's server cannot be stopped")
        for name, cleanup in (("clean-up works", None), ("clean-up fails too", cleanup_error)):
            with self.subTest(name), \
                    mock.patch.object(vxcase.NativeMode, "program", return_value="/bin/true"), \
                    mock.patch.object(vxcase.NativeMode, "check", side_effect=timeout), \
                    mock.patch.object(vxcase.NativeMode, "stop", side_effect=cleanup):
                outcome, text = vxcase.run_one(self.case, self.args)
                self.assertEqual(outcome, 1)
                self.assertTrue(text.startswith("FAILED: %s (kept in %s" % (self.case, self.work)),
                                text)
                self.assertIn("TimeoutExpired", text)
                self.assertIn("timed out after 120 seconds", text)
                self.assertNotIn("UnboundLocalError", text)
                self.assertNotIn("cannot be stopped", text)
                kept = os.listdir(self.work)
                self.assertEqual(len(kept), 1)
                self.assertIn(os.path.join(self.work, kept[0]), text)
                vxcase.shutil.rmtree(os.path.join(self.work, kept[0]))

    def test_a_clean_up_that_fails_after_a_pass_fails_the_case(self):
        with mock.patch.object(vxcase.Case, "run", return_value=None), \
                mock.patch.object(vxcase.NativeMode, "stop", side_effect=OSError("stuck")):
            outcome, text = vxcase.run_one(self.case, self.args)
        self.assertEqual(outcome, 1)
        self.assertTrue(text.startswith("FAILED: "), text)
        self.assertIn("OSError: stuck", text)

    def test_every_kept_folder_is_named(self):
        """Whatever ends the case, a folder that stays behind is named, and one that is gone
        is not."""
        def kept():
            return [os.path.join(self.work, d) for d in os.listdir(self.work)]

        passing = mock.patch.object(vxcase.NativeMode, "program", return_value="/bin/true")
        runs = (
            # what happens, --keep, how the report starts, whether the folder stays
            ("pass", {}, True, "ok: ", True),
            ("pass", {}, False, "ok: ", False),
            ("case error", {"check": vxcase.CaseError("no such mode")}, True, "case error: ",
             True),
            ("case error", {"check": vxcase.CaseError("no such mode")}, False, "case error: ",
             False),
            ("skip", {"check": vxcase.Skip("not here")}, True, "skipped: ", True),
            ("skip", {"check": vxcase.Skip("not here")}, False, "skipped: ", False),
            ("clean-up fails after a pass", {"stop": [None, OSError("stuck")]}, False,
             "FAILED: ", True),
        )
        for what, effects, keep, start, stays in runs:
            with self.subTest(what, keep=keep), passing, \
                    mock.patch.object(vxcase.NativeMode, "check",
                                      side_effect=effects.get("check")), \
                    mock.patch.object(vxcase.NativeMode, "stop",
                                      side_effect=effects.get("stop")):
                self.args.keep = keep
                outcome, text = vxcase.run_one(self.case, self.args)
                self.assertTrue(text.startswith(start), text)
                folders = kept()
                if stays:
                    self.assertEqual(len(folders), 1, text)
                    head = text.splitlines()[0]
                    self.assertTrue("kept in %s" % folders[0] in text, text)
                    if outcome == 1:
                        self.assertIn("(kept in %s)" % folders[0], head)
                else:
                    self.assertEqual(folders, [], text)
                    self.assertNotIn("kept in", text)
                for folder in folders:
                    vxcase.shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
