#pragma once
// The save dialog step: the toolkit's own (non-native) file dialog, set up as the request of the
// operation asks, owned by the given window.

#include "editing/image_save.h"

class QWidget;

namespace corvane8 {

// A dialog step whose dialogs are owned by `owner`.
AskSavePath fileDialogAsker(QWidget* owner);

}  // namespace corvane8
