#pragma once

#include <QString>
#include <vector>
#include "ui/symbol.h"

namespace varneth {

// The welcome page's fixed content: the mascot, two headlines, a sentence,
// one action and three assurances.
struct WelcomeContent {
    struct Assurance {
        QString text;
        Symbol symbol{};
    };

    QString heroImage;
    QString heroAccessibleName;
    QString headline;
    QString subheadline;
    QString sentence;
    QString actionTitle;
    Symbol actionSymbol{};
    std::vector<Assurance> assurances;

    static WelcomeContent make();
};

}  // namespace varneth
