#pragma once
// Modes kept in the settings as texts, as types. The stored texts are read and written only where
// the settings meet the hive (base/window_state.cpp); everything above works with the types.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace corvane8 {

// How the preview places a picture in its pane: at its own size (zoomable), filling the pane with
// the picture's shape, or filling the pane's width or height.
enum class FitMode : std::uint8_t { Normal, Auto, Width, Height };

// The stored texts "FitNormal", "FitAuto", "FitWidth" and "FitHeight", compared exactly; any other
// text (an empty one too) is none of them.
std::optional<FitMode> fitModeFromText(QStringView text);
QString textOf(FitMode mode);

}  // namespace corvane8
