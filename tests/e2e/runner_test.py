#!/usr/bin/env python3
"""How run_one reports a case that ends in an error other than a case failure (a tool of the
machine that times out, a fault of the harness): the case fails with the first error shown,
and the folder it keeps is named."""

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


if __name__ == "__main__":
    unittest.main()
