#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace varneth::test {

// A line of text a widget drew that reads worse than it must against what it
// is drawn on: 4.5:1, or 3:1 from 24 px (18.66 px bold) up.
struct ContrastFault {
    QString text;
    QString widget;  // object name, else class name
    double ratio = 0;
    double needed = 0;
    std::string describe() const;
};

// Draws `root` (a shown window or widget) once to learn every text it and
// its children draw, with the pen, font and place of each, and once as the
// screen shows it; each text's colour is weighed against the colour most of
// its box shows around the letters. Text of disabled controls is left out,
// as accessibility guidelines do; a text drawn again over itself (a halo's
// copies under its face) is weighed as its last copy, over the copy before it.
std::vector<ContrastFault> textContrastFaults(QWidget* root);

}  // namespace varneth::test
