#pragma once

#include <string>

namespace engine {

// The languages the application can report, with their fixed numbers.
enum class LanguageType : int {
    English = 0,
    Chinese = 1,
    French = 2,
    Italian = 3,
    German = 4,
    Spanish = 5,
    Dutch = 6,
    Russian = 7,
    Korean = 8,
    Japanese = 9,
    Hungarian = 10,
    Portuguese = 11,
    Arabic = 12,
    Norwegian = 13,
    Polish = 14,
    Turkish = 15,
    Ukrainian = 16,
    Romanian = 17,
    Bulgarian = 18,
    Belarusian = 19,
};

// Two-letter ISO 639 code (lower case) to language; unknown codes are English.
LanguageType languageFromCode(const std::string& isoCode);

// The two-letter language code of a locale name such as "de_DE.UTF-8",
// "pt_BR", "sr@latin" or "fr". Names without a two-letter language part
// ("C", "POSIX", empty) give "en".
std::string languageCodeFromLocaleName(const std::string& localeName);

// The user's locale name for messages, as the operating system reports it.
std::string userLocaleName();

}  // namespace engine
