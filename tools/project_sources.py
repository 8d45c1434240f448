"""The project's own source files under a folder: what the source checks
(check_vocabulary.py, check_include_graph.py, check_host_seam.py) read; and
the report and the command line those checks share.

In a git checkout these are the files git tracks under the folder, so a build
tree is never read, whatever it is called. A folder git tracks nothing of (a
copy of the sources, a tree a test writes) is walked instead, leaving out
hidden folders, folders named build..., and every folder that is a build tree
(it holds CMakeCache.txt or CMakeFiles). Symbolic links are never followed: a
link, to a file or to a folder, is not a source file of the project."""
import os
import pathlib
import re
import subprocess
import sys

SKIPPED = re.compile(r'^(build.*|\..*)$')


def is_build_tree(folder):
    return (folder / 'CMakeCache.txt').exists() or (folder / 'CMakeFiles').is_dir()


def tracked_files(root):
    """The files git tracks under root, or None when git tracks none there."""
    try:
        run = subprocess.run(['git', '-C', str(root), 'ls-files', '-z', '--cached'], capture_output=True,
                             check=False)
    except OSError:
        return None
    if run.returncode != 0:
        return None
    names = [name for name in os.fsdecode(run.stdout).split('\0') if name]
    return [root / name for name in names] or None


def walked_files(root):
    for folder, subfolders, files in os.walk(root):
        here = pathlib.Path(folder)
        subfolders[:] = [name for name in subfolders
                         if not SKIPPED.match(name) and not (here / name).is_symlink()
                         and not is_build_tree(here / name)]
        for name in files:
            yield here / name


def no_link_on_the_way(root, path):
    """True when neither path nor a folder between root and it is a link."""
    return not any((root / pathlib.PurePath(*path.relative_to(root).parts[:depth])).is_symlink()
                   for depth in range(1, len(path.relative_to(root).parts) + 1))


def project_files(root, suffixes):
    """The regular source files under root (a resolved path) whose suffix is
    one of suffixes, in path order."""
    listed = tracked_files(root)
    candidates = listed if listed is not None else walked_files(root)
    return sorted(path for path in candidates
                  if path.suffix in suffixes and no_link_on_the_way(root, path) and path.is_file())


def report(findings, summary, clean):
    """Prints each finding, then summary(number of findings) when there are
    any, else the clean line; True when there are none."""
    for finding in findings:
        print(finding)
    print(summary(len(findings)) if findings else clean)
    return not findings


def check_tree_main(doc, check, arguments):
    """The exit status of a check of one source tree, its only argument: 2,
    with the usage paragraph of doc (its second), for a bad argument; 0 when
    check(the resolved tree) finds nothing, 1 when it finds something."""
    if len(arguments) != 1 or not pathlib.Path(arguments[0]).is_dir():
        print(doc.split('\n\n')[1], file=sys.stderr)
        return 2
    return 0 if check(pathlib.Path(arguments[0]).resolve()) else 1
