# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the accessibility tree of the running nimbrel over AT-SPI, as a
screen reader does, and checks that every control and picture of the
window named on the command line has a name of its own, not its contents.

    atspi_names.py WINDOW-NAME VALUE...

The VALUEs are what the controls hold (the current folder, the selected
file): no control may be named by one of them. Prints the tree; exits 1
when a name is missing or shared, 2 when the program is not found.
"""
import sys

sys.dont_write_bytecode = True  # nothing written into the source folder
from atspi_tree import find_window  # noqa: E402

NAMED_ROLES = {'list', 'table', 'text', 'combo box', 'image', 'push button',
               'progress bar', 'check box', 'spin button'}


def walk(node, depth, out, inside_combo=False):
    role = node.getRoleName()
    out.append((depth, role, node.name, node.description, inside_combo))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out, inside_combo or role == 'combo box')


def main():
    title, values = sys.argv[1], set(sys.argv[2:])
    window = find_window(title)
    if window is None:
        print(f'no window "{title}" of nimbrel over AT-SPI')
        return 2
    nodes = []
    walk(window, 0, nodes)
    failures = []
    seen = {}
    for depth, role, name, description, inside_combo in nodes:
        print('  ' * depth + f'{role} | {name} | {description}')
        # A drop-down's own list and its entries belong to the drop-down.
        if role not in NAMED_ROLES or inside_combo:
            continue
        if not name:
            failures.append(f'a {role} without a name')
        elif name in values:
            failures.append(f'a {role} named by what it holds: "{name}"')
        elif name in seen:
            failures.append(f'a {role} and a {seen[name]} both named "{name}"')
        else:
            seen[name] = role
    for failure in failures:
        print('FAIL:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
