#pragma once

#include <QIcon>

// The program's own icon (icons/orvinta.svg, the same file the desktop menu shows), for every
// window and the tray. Drawn by hand in the same colours where Qt cannot read SVG.
QIcon programIcon();
