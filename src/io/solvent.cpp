/*
 * Turns a solvent field into the reference table's name by trimming it, refusing unusable text,
 * and comparing a simplified key with a list of known spellings. Text that matches no spelling
 * comes back trimmed but otherwise unchanged.
 */
#include "io/solvent.h"

#include <array>
#include <utility>

namespace orl::io {

namespace {

// A spelling's key: upper case, without blanks, '-', '_', '/', '(', ')'.
std::string Key(std::string_view s) {
    std::string k;
    for (const char c : s) {
        if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '/' || c == '(' || c == ')')
            continue;
        // Only ASCII letters are folded, independent of the locale. Other characters stay, so
        // "H2O+D2O" keeps its plus sign.
        k += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return k;
}

// The vendors' spellings (as keys) and the reference table's name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kSpellings{{
    {"CDCL3", "CDCl3"},
    {"CHLOROFORMD", "CDCl3"},
    {"CHLOROFORMD1", "CDCl3"},
    {"CHLOROFORM", "CDCl3"},
    {"DMSO", "DMSO-d6"},
    {"DMSOD6", "DMSO-d6"},
    {"D6DMSO", "DMSO-d6"},
    {"DMSOD", "DMSO-d6"},
    {"DIMETHYLSULFOXIDED6", "DMSO-d6"},
    {"DIMETHYLSULPHOXIDED6", "DMSO-d6"},
    {"D2O", "D2O"},
    {"H2O+D2O", "D2O"},
    {"H2OD2O", "D2O"},
    {"DEUTERIUMOXIDE", "D2O"},
    {"CD3OD", "CD3OD"},
    {"MEOD", "CD3OD"},
    {"MEODD4", "CD3OD"},
    {"METHANOLD4", "CD3OD"},
    {"METHANOL", "CD3OD"},
    {"ACETONE", "acetone-d6"},
    {"ACETONED6", "acetone-d6"},
    {"CD32CO", "acetone-d6"},
    {"CD3COCD3", "acetone-d6"},
    {"C6D6", "C6D6"},
    {"BENZENE", "C6D6"},
    {"BENZENED6", "C6D6"},
    {"CD3CN", "CD3CN"},
    {"ACETONITRILE", "CD3CN"},
    {"ACETONITRILED3", "CD3CN"},
    {"CD2CL2", "CD2Cl2"},
    {"DICHLOROMETHANED2", "CD2Cl2"},
    {"METHYLENECHLORIDED2", "CD2Cl2"},
    {"DCM", "CD2Cl2"},
}};

}  // namespace

std::string SolventName(std::string_view asRead) {
    // Angle brackets go along with the blanks, in any mixture: "<CDCl3>" becomes "CDCl3".
    while (!asRead.empty() &&
           (asRead.front() == ' ' || asRead.front() == '\t' || asRead.front() == '<'))
        asRead.remove_prefix(1);
    while (!asRead.empty() &&
           (asRead.back() == ' ' || asRead.back() == '\t' || asRead.back() == '>' ||
            asRead.back() == '\r' || asRead.back() == '\n'))
        asRead.remove_suffix(1);
    if (asRead.empty() || asRead.size() > 40) return {};
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
    // unsigned, the second.
    for (const char c : asRead)
        if (c < 0x20 || c >= 0x7f) return {};
    const std::string key = Key(asRead);
    // Spellings must be stored in the form Key produces or they never match: "(CD3)2CO" is found
    // as "CD32CO".
    for (const auto& [spelling, name] : kSpellings)
        if (key == spelling) return std::string(name);
    return std::string(asRead);
}

}  // namespace orl::io
