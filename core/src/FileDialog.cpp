#include "FileDialog.h"

#include "Exception.h"
#include "Window.h"

#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>

namespace core {

namespace {

HWND ownerHandle(const Window* owner) {
    return owner ? static_cast<HWND>(owner->getHandle()) : nullptr;
}

} // namespace

// Texts that do not fit the fixed buffers are refused rather than cut: a cut name is
// another file's name and a cut extension another filter, chosen without the caller
// knowing; the exception says which limit was passed.

String fileDialogFilter(const char* description, const char* extension) {
    const char* label = description ? description : "";
    const char* type = extension ? extension : "";
    const int needed = static_cast<int>(strlen(label) + 2 * strlen(type)) + 10;
    if (needed > FILE_DIALOG_FILTER_CAPACITY) {
        throw Exception("File dialog filter too long (%d bytes, at most %d)", needed, FILE_DIALOG_FILTER_CAPACITY);
    }
    // The NULs are written as such, not made from a placeholder character, so that a
    // description or an extension may hold any character (as "C# sources" does).
    String filter;
    filter.reserve(needed);
    filter.append(label);
    filter.append(" (*.");
    filter.append(type);
    filter.append(')');
    filter.append('\0');
    filter.append("*.");
    filter.append(type);
    filter.append('\0');
    filter.append('\0');
    return filter;
}

String fileDialogInitialName(const char* name) {
    String text(name);
    if (text.length() >= FILE_DIALOG_PATH_CAPACITY) {
        throw Exception("File dialog initial name too long (%d characters, at most %d)", text.length(),
                        FILE_DIALOG_PATH_CAPACITY - 1);
    }
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == '/') {
            text[i] = '\\';
        }
    }
    return text;
}

unsigned fileDialogFlags(bool save) {
    if (save) {
        return OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON;
    }
    return OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NONETWORKBUTTON;
}

String fileDialog(const Window* owner, bool save, const char* title, const char* description, const char* extension,
                  const char* initialDirectory, const char* initialName) {
    const String filter = fileDialogFilter(description, extension);
    const String name = fileDialogInitialName(initialName);
    char path[FILE_DIALOG_PATH_CAPACITY];
    memcpy(path, name.c_str(), static_cast<size_t>(name.length()) + 1);

    OPENFILENAMEA dialog;
    memset(&dialog, 0, sizeof dialog);
    // The structure's size on this target (32- and 64-bit Windows differ): the system
    // refuses a size that is not its own.
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ownerHandle(owner);
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = path;
    dialog.nMaxFile = FILE_DIALOG_PATH_CAPACITY;
    dialog.lpstrInitialDir = initialDirectory;
    dialog.lpstrTitle = title;
    // An empty extension is no default extension, not an empty one to append.
    // A pattern is no extension to append to a typed name.
    dialog.lpstrDefExt = extension && *extension && !strchr(extension, '*') && !strchr(extension, '?') ? extension : nullptr;
    dialog.Flags = fileDialogFlags(save);
    const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    return chosen ? String(path) : String();
}

String browseFolderDialog(const Window* owner, const char* title) {
    char displayName[FILE_DIALOG_PATH_CAPACITY];
    BROWSEINFOA info;
    memset(&info, 0, sizeof info);
    info.hwndOwner = ownerHandle(owner);
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    // The plain chooser: the new-style one needs a single-threaded apartment, and this
    // program runs COM multithreaded.
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
    if (!list) {
        return String();
    }
    char path[FILE_DIALOG_PATH_CAPACITY];
    const BOOL converted = SHGetPathFromIDListA(list, path);
    CoTaskMemFree(list);
    return converted ? String(path) : String();
}

} // namespace core
