/*
 * Reduces a locale name to a two-letter code and maps such a code to a language through a fixed
 * table. Both steps fall back to English, so malformed or unlisted input still gives a usable
 * result.
 */
#include "engine/platform/Language.h"

#include <cctype>

namespace engine {

namespace {

struct LanguageEntry {
    const char* code;
    LanguageType language;
};

// Norwegian has three codes: the macrolanguage and its two written forms.
constexpr LanguageEntry kLanguages[] = {
    {"zh", LanguageType::Chinese},   {"fr", LanguageType::French},     {"it", LanguageType::Italian},
    {"de", LanguageType::German},    {"es", LanguageType::Spanish},    {"nl", LanguageType::Dutch},
    {"ru", LanguageType::Russian},   {"ko", LanguageType::Korean},     {"ja", LanguageType::Japanese},
    {"hu", LanguageType::Hungarian}, {"pt", LanguageType::Portuguese}, {"ar", LanguageType::Arabic},
    {"no", LanguageType::Norwegian}, {"nb", LanguageType::Norwegian},  {"nn", LanguageType::Norwegian},
    {"pl", LanguageType::Polish},    {"tr", LanguageType::Turkish},    {"uk", LanguageType::Ukrainian},
    {"ro", LanguageType::Romanian},  {"bg", LanguageType::Bulgarian},  {"be", LanguageType::Belarusian},
};

}  // namespace

LanguageType languageFromCode(const std::string& isoCode) {
    for (const LanguageEntry& entry : kLanguages) {
        if (isoCode == entry.code) return entry.language;
    }
    // Also the path for "en" itself, which has no row in the table.
    return LanguageType::English;
}

std::string languageCodeFromLocaleName(const std::string& localeName) {
    std::string code;
    for (char c : localeName) {
        // The language part ends at the first separator: "pt_BR" gives "pt", while "POSIX" runs to
        // its end and fails the length test below.
        if (c == '_' || c == '.' || c == '@' || c == '-') break;
        // std::tolower is undefined for negative values other than EOF, hence the conversion to
        // unsigned char first.
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    bool twoLetters = code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
                      std::isalpha(static_cast<unsigned char>(code[1]));
    return twoLetters ? code : "en";
}

}  // namespace engine
