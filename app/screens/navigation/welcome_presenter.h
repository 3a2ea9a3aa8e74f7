#pragma once

#include <QString>
#include <vector>

namespace varneth {

// The welcome page's fixed content: the mascot, two headlines, a sentence,
// one action and three assurances.
struct WelcomeContent {
    struct Assurance {
        QString text;
        QString symbol;
    };

    QString heroImage;
    QString heroAccessibleName;
    QString headline;
    QString subheadline;
    QString sentence;
    QString actionTitle;
    QString actionSymbol;
    std::vector<Assurance> assurances;

    static WelcomeContent make();
};

}  // namespace varneth
