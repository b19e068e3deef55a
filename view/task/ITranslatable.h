#pragma once

#include <QString>

#include <map>

// A settings widget that re-applies its captions when the language changes.
// Language ids: 0 English, 1 Chinese.
class ITranslatable
{
public:
    virtual ~ITranslatable() = default;

    virtual void retranslate(int languageId) = 0;

    // The first text registered for a language stays.
    virtual void addTranslation(int languageId, const QString& text) { translations.emplace(languageId, text); }

    std::map<int, QString> translations;
};
