/*
 * A four-entry table pairs each FitMode with its stored text. Both lookups scan the table in
 * order: text with no match gives nullopt, and a mode with no row gives an empty string.
 */
#include "base/modes.h"

#include <array>
#include <utility>

namespace corvane8 {

namespace {

constexpr std::array<std::pair<FitMode, const char*>, 4> kFitTexts{{
    {FitMode::Normal, "FitNormal"},
    {FitMode::Auto, "FitAuto"},
    {FitMode::Width, "FitWidth"},
    {FitMode::Height, "FitHeight"},
}};

}  // namespace

std::optional<FitMode> fitModeFromText(QStringView text) {
  for (const auto& [mode, stored] : kFitTexts)
    if (text == QLatin1String(stored)) return mode;
  return std::nullopt;
}

QString textOf(FitMode mode) {
  for (const auto& [m, stored] : kFitTexts)
    if (m == mode) return QString::fromLatin1(stored);
  return {};
}

}  // namespace corvane8
