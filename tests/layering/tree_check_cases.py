"""What the tests of the source tree checks share: a small tree of files
written into a scratch folder, a check run over it, and the run of a test
module with the check and the scratch folder from its command line."""
import pathlib
import shutil
import subprocess
import sys
import unittest


def write_tree(root, files):
    """A fresh tree at root holding files ({path: text})."""
    shutil.rmtree(root, ignore_errors=True)
    for path, text in files.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text)


def run_check(check, *arguments):
    return subprocess.run([sys.executable, check, *arguments], capture_output=True, text=True, check=False)


def assert_bad_arguments(test, check, scratch, usage):
    """No argument and a folder that is not there: status 2 and the usage."""
    for arguments in ([], [str(scratch / 'no such tree')]):
        with test.subTest(arguments):
            run = run_check(check, *arguments)
            test.assertEqual(run.returncode, 2)
            test.assertIn(usage, run.stderr)


def main(module):
    """Sets module.CHECK and module.SCRATCH (emptied) from the command line and runs its tests."""
    module.CHECK = sys.argv[1]
    module.SCRATCH = pathlib.Path(sys.argv[2])
    shutil.rmtree(module.SCRATCH, ignore_errors=True)
    module.SCRATCH.mkdir(parents=True)
    unittest.main(module=module, argv=sys.argv[:1])
