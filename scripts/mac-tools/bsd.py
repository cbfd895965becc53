"""What the stand-ins for macOS's command-line tools share (see README).

Each stand-in reads its arguments as the Mac's tool does, with the option
string of Apple's source, refuses what Apple's tool refuses in the words and
with the status it uses, and otherwise runs the Debian tool with arguments
that mean the same. What a stand-in does not model fails loudly with status
99, so a script passes under the stand-ins only while it keeps to what they
model: a green run says the Mac's tool will read the script's options as
written.
"""
import getopt
import os
import shutil
import sys

NOT_MODELLED = 99


def name():
    return os.path.basename(sys.argv[0])


def gnu(tool):
    """The Debian tool of that name, from PATH without the stand-ins' folder."""
    own = os.path.dirname(os.path.realpath(sys.argv[0]))
    rest = [d for d in os.environ.get("PATH", "").split(os.pathsep)
            if d and os.path.realpath(d) != own]
    found = shutil.which(tool, path=os.pathsep.join(rest + ["/usr/bin", "/bin"]))
    if not found:
        sys.exit(f"{name()} (mac stand-in): no {tool} to run")
    return found


def run(tool, arguments):
    path = gnu(tool)
    os.execv(path, [tool] + arguments)


def not_modelled(what):
    print(f"{name()} (mac stand-in): {what} is not modelled; keep to the options both "
          "systems document (scripts/mac-tools/README)", file=sys.stderr)
    sys.exit(NOT_MODELLED)


def bsd_getopt(arguments, optstring, usage, status=1):
    """BSD getopt(3): options end at the first operand or at "--"; no long
    options; an unknown letter is "illegal option", then usage and status."""
    try:
        return getopt.getopt(arguments, optstring)
    except getopt.GetoptError as error:
        if error.opt and len(error.opt) == 1 and "requires argument" in error.msg:
            print(f"{name()}: option requires an argument -- {error.opt}", file=sys.stderr)
        else:
            print(f"{name()}: illegal option -- {(error.opt or '-')[0]}", file=sys.stderr)
        print(usage, file=sys.stderr)
        sys.exit(status)
