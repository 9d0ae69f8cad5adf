#pragma once

#include "String.h"

namespace core {

class Window;

// Gives the characters of the dialogs' path buffers, the terminating NUL included.
const int FILE_DIALOG_PATH_CAPACITY = 260;
// Gives the bytes of the file dialog's filter buffer, the final double NUL included.
const int FILE_DIALOG_FILTER_CAPACITY = 1024;

// Shows the modal open or save dialog with the one filter *.extension; returns the chosen
// path, or "" when cancelled or failed; throws Exception when a text does not fit.
String fileDialog(const Window* owner, bool save, const char* title, const char* description, const char* extension,
                  const char* initialDirectory, const char* initialName);

// Shows the modal folder chooser; returns the chosen folder's path, or "" when none was chosen.
String browseFolderDialog(const Window* owner, const char* title);

// Returns the filter "description (*.extension)", NUL, "*.extension", NUL, NUL (all in the
// length); throws Exception when it exceeds FILE_DIALOG_FILTER_CAPACITY.
String fileDialogFilter(const char* description, const char* extension);

// Returns the initial file name (null reads as "") with every "/" made "\"; throws
// Exception when it does not fit FILE_DIALOG_PATH_CAPACITY with its NUL.
String fileDialogInitialName(const char* name);

// Returns the file dialog's option flags for a save or an open dialog.
unsigned fileDialogFlags(bool save);

} // namespace core
