# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the accessibility tree of a window of the running nimbrel, read
over AT-SPI as a screen reader reads it, one node a line:

    DEPTH<TAB>ROLE<TAB>NAME<TAB>VALUE<TAB>X<TAB>Y<TAB>WIDTH<TAB>HEIGHT

VALUE is the node's current value where it has one (a progress bar's
position), else empty; X, Y, WIDTH and HEIGHT are where it lies on the
screen, as the program reports it.

    atspi_tree.py WINDOW-NAME

Exits 2 when no such window of nimbrel is found within 20 seconds.
"""
import sys
import time

import pyatspi


def find_window(title):
    """The window of the running nimbrel named `title`, waited for up to 20
    seconds; None when there is none. atspi_names.py finds its window so."""
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(200):
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None or app.name != 'nimbrel':
                continue
            for j in range(app.childCount):
                window = app.getChildAtIndex(j)
                if window is not None and window.name == title:
                    return window
        time.sleep(0.1)
    return None


def value_of(node):
    try:
        return '%g' % node.queryValue().currentValue
    except NotImplementedError:
        return ''


def extents_of(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return f'{box.x}\t{box.y}\t{box.width}\t{box.height}'
    except NotImplementedError:
        return '\t\t\t'


def walk(node, depth):
    print(f'{depth}\t{node.getRoleName()}\t{node.name}\t{value_of(node)}'
          f'\t{extents_of(node)}')
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)


def main():
    window = find_window(sys.argv[1])
    if window is None:
        print(f'no window "{sys.argv[1]}" of nimbrel over AT-SPI',
              file=sys.stderr)
        return 2
    walk(window, 0)
    return 0


if __name__ == '__main__':
    sys.exit(main())
