/*
 * Assembles a Win32 dialog template byte by byte and runs it as a modal form. Adding a check box,
 * text field or combo box writes an item into the template and appends a record under the same id,
 * so controls must be added before the form is shown. Showing passes the form's pointer through
 * the system to WM_INITDIALOG, which registers it under its window handle and fills the controls
 * from the records. Confirming takes the entry out of that map and reads the controls back;
 * cancelling only drops the entry. The map is shared by all forms and guarded by one lock.
 */
#include "Dialog.h"

#include "Exception.h"
#include "HashMap.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace core {

namespace {

// The item count follows two 4-byte fields, the style and the extended style.
const int HEADER_COUNT_OFFSET = 8;
// Labels share this id because no record refers to them.
const WORD NO_ID = 0xFFFF;
// Precedes a class ordinal where a class name could stand.
const WORD ORDINAL_MARK = 0xFFFF;

const DWORD FORM_STYLE = WS_CAPTION | DS_CENTER;
const DWORD LABEL_STYLE = WS_VISIBLE;
const DWORD BUTTON_STYLE = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
const DWORD CHECK_BOX_STYLE = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
const DWORD TEXT_FIELD_STYLE = WS_VISIBLE | WS_TABSTOP | WS_BORDER;
// The drop-down list style admits only listed items, so an index is enough to record the choice.
const DWORD COMBO_BOX_STYLE = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS;

// The shown forms by window handle. The dialog procedure only gets the form with
// WM_INITDIALOG, so later messages find it here; forms may be shown on several threads.
HashMap<void*, Dialog*>& shownForms() {
    // Callers hold shownFormsLock while they use the map.
    static HashMap<void*, Dialog*> forms;
    return forms;
}
SRWLOCK shownFormsLock = SRWLOCK_INIT;

void addShownForm(void* window, Dialog* dialog) {
    AcquireSRWLockExclusive(&shownFormsLock);
    shownForms().insert(window, dialog);
    ReleaseSRWLockExclusive(&shownFormsLock);
}

// Removes a window's entry and returns its form (null when it had none).
Dialog* takeShownForm(void* window) {
    // Lookup and removal happen under one hold of the lock, so a second call for the same window
    // gets null.
    AcquireSRWLockExclusive(&shownFormsLock);
    Dialog* dialog = nullptr;
    if (Dialog** found = shownForms().find(window)) {
        dialog = *found;
        shownForms().erase(window);
    }
    ReleaseSRWLockExclusive(&shownFormsLock);
    return dialog;
}

// Returns the record with an id, or null.
template <typename Records> auto findRecord(Records& records, int id) -> decltype(records.data()) {
    // The return type follows the constness of the array, so const getters receive a pointer to a
    // const record.
    for (auto& record : records) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

INT_PTR CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Dialog::dialogProc(window, message, wParam, lParam);
}

} // namespace

DialogTemplate::DialogTemplate(const char* title, uint32_t style, int x, int y, int width, int height,
                               const char* fontName, int pointSize)
    : m_data(nullptr), m_length(0), m_capacity(0) {
    // The flag tells the system to expect a point size and face name after the title, so it must
    // be set exactly when those are written below.
    appendDword(fontName ? style | STYLE_SET_FONT : style);
    appendDword(0);
    // The item count starts at 0 and is patched in place by beginItem.
    appendWord(0);
    appendWord(x);
    appendWord(y);
    appendWord(width);
    appendWord(height);
    appendWord(0);  // no menu
    appendWord(0);  // the system's dialog class
    appendText(title);
    if (fontName) {
        appendWord(pointSize);
        appendText(fontName);
    }
}

DialogTemplate::~DialogTemplate() {
    free(m_data);
}

void DialogTemplate::addItem(uint32_t style, uint32_t extendedStyle, int x, int y, int width, int height, int id,
                             int classOrdinal, const char* text) {
    beginItem(style, extendedStyle, x, y, width, height, id);
    appendWord(ORDINAL_MARK);
    appendWord(classOrdinal);
    appendText(text);
    appendWord(0);  // no creation data
}

void DialogTemplate::addNamedClassItem(uint32_t style, uint32_t extendedStyle, int x, int y, int width, int height,
                                       int id, const char* className, const char* text) {
    // Padded like every item: the system looks for each item on a 4-byte boundary, so
    // an unpadded item after an odd number of words would be misread.
    beginItem(style, extendedStyle, x, y, width, height, id);
    appendText(className);
    appendText(text);
    appendWord(0);
}

int DialogTemplate::getItemCount() const {
    // The count is stored low byte first: 300 is held as 0x2C, 0x01 and read back as 0x2C + 0x100.
    return m_data[HEADER_COUNT_OFFSET] | (m_data[HEADER_COUNT_OFFSET + 1] << 8);
}

unsigned char* DialogTemplate::grow(int n) {
    if (m_length + n > m_capacity) {
        // The slack depends on the request, not on the block's size: an empty block asked for 4
        // bytes gets 8, and one full at 8 asked for 2 gets 12.
        const int capacity = m_capacity + 2 * n;
        unsigned char* data = static_cast<unsigned char*>(realloc(m_data, static_cast<size_t>(capacity)));
        if (!data) {
            throw std::bad_alloc();
        }
        // Assigned only after success, because a failed realloc leaves the old block valid. A
        // successful one may move the block, so pointers from earlier calls no longer hold.
        m_data = data;
        m_capacity = capacity;
    }
    unsigned char* at = m_data + m_length;
    m_length += n;
    return at;
}

// Only the low 16 bits are kept, so -1 is written as FF FF.
void DialogTemplate::appendWord(int value) {
    unsigned char* at = grow(2);
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void DialogTemplate::appendDword(uint32_t value) {
    unsigned char* at = grow(4);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void DialogTemplate::appendText(const char* text) {
    // The length of -1 makes the count include the terminating 0: "OK" gives 3 units, hence 6
    // bytes. A null text or a failed conversion is written as an empty text.
    const int count = text ? MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0) : 0;
    if (count <= 0) {
        appendWord(0);
        return;
    }
    Array<wchar_t> wide;
    wide.resize(count);
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), count);
    unsigned char* at = grow(2 * count);
    for (int i = 0; i < count; ++i) {
        at[2 * i] = static_cast<unsigned char>(wide[i]);
        at[2 * i + 1] = static_cast<unsigned char>(wide[i] >> 8);
    }
}

void DialogTemplate::beginItem(uint32_t style, uint32_t extendedStyle, int x, int y, int width, int height, int id) {
    // Everything is appended in multiples of 2 bytes, so the remainder can only be 0 or 2 and one
    // word is enough: 42 bytes become 44.
    if (m_length % 4 != 0) {
        appendWord(0);
    }
    appendDword(style);
    appendDword(extendedStyle);
    appendWord(x);
    appendWord(y);
    appendWord(width);
    appendWord(height);
    appendWord(id);
    const int count = getItemCount() + 1;
    // Written through m_data afresh, since the appends above may have moved the block.
    m_data[HEADER_COUNT_OFFSET] = static_cast<unsigned char>(count);
    m_data[HEADER_COUNT_OFFSET + 1] = static_cast<unsigned char>(count >> 8);
}

Dialog::Dialog(const char* title, int width, int height)
    : m_template(title, FORM_STYLE, 0, 0, width, height, "Arial", 8), m_nextId(FIRST_CONTROL_ID) {}

Dialog::~Dialog() {}

void Dialog::addLabel(const char* text, int x, int y, int width, int height) {
    m_template.addItem(LABEL_STYLE, 0, x, y, width, height, NO_ID, DialogTemplate::CLASS_STATIC, text);
}

void Dialog::addButton(int id, const char* text, int x, int y, int width, int height) {
    // A button has no record; pressing one whose id is neither RESULT_OK nor RESULT_CANCEL leaves
    // the form open.
    m_template.addItem(BUTTON_STYLE, 0, x, y, width, height, id, DialogTemplate::CLASS_BUTTON, text);
}

int Dialog::addCheckBox(const char* text, bool checked, int x, int y, int width, int height) {
    // One counter serves check boxes, text fields and combo boxes, so an id matches a record of
    // one kind only.
    const int id = m_nextId++;
    m_template.addItem(CHECK_BOX_STYLE, 0, x, y, width, height, id, DialogTemplate::CLASS_BUTTON, text);
    m_checkBoxes.append(CheckBox{id, checked});
    return id;
}

int Dialog::addTextField(const char* text, int x, int y, int width, int height) {
    const int id = m_nextId++;
    m_template.addItem(TEXT_FIELD_STYLE, 0, x, y, width, height, id, DialogTemplate::CLASS_EDIT, text);
    m_textFields.append(TextField{id, String(text)});
    return id;
}

int Dialog::addComboBox(int x, int y, int width, int height) {
    const int id = m_nextId++;
    m_template.addItem(COMBO_BOX_STYLE, 0, x, y, width, height, id, DialogTemplate::CLASS_COMBO_BOX, "");
    m_comboBoxes.append(ComboBox{id, -1});
    return id;
}

void Dialog::addComboItem(int comboId, const char* text, bool select) {
    auto* combo = findRecord(m_comboBoxes, comboId);
    if (!combo) {
        return;
    }
    if (select) {
        // The new item's index is the number of items this combo box already has, so it is counted
        // before the append. With items added for A, B and A, the next one for A gets index 2.
        // This relies on the list being unsorted.
        int index = 0;
        for (const ComboItem& item : m_comboItems) {
            index += item.comboId == comboId ? 1 : 0;
        }
        combo->selection = index;
    }
    m_comboItems.append(ComboItem{comboId, String(text)});
}

void Dialog::setChecked(int id, bool checked) {
    // Changes the record only; a form already on screen keeps its state and overwrites the record
    // when confirmed.
    if (auto* box = findRecord(m_checkBoxes, id)) {
        box->checked = checked;
    }
}

bool Dialog::isChecked(int id) const {
    const auto* box = findRecord(m_checkBoxes, id);
    return box && box->checked;
}

void Dialog::setText(int id, const char* text) {
    if (auto* field = findRecord(m_textFields, id)) {
        field->text = text ? text : "";
    }
}

String Dialog::getText(int id) const {
    const auto* field = findRecord(m_textFields, id);
    return field ? field->text : String();
}

int Dialog::getSelection(int id) const {
    const auto* combo = findRecord(m_comboBoxes, id);
    return combo ? combo->selection : -1;
}

int Dialog::show() {
    const INT_PTR result =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(m_template.getData()),
                                nullptr, formProc, reinterpret_cast<LPARAM>(this));
    // The forms end with RESULT_OK or RESULT_CANCEL, so -1 can only mean that the system failed.
    if (result == -1) {
        throw Exception("Failed to show the dialog");
    }
    // Anything but confirmation (such as the quit message ending the modal loop) leaves
    // the records as they were, as cancelling does.
    return result == RESULT_OK ? RESULT_OK : RESULT_CANCEL;
}

intptr_t Dialog::dialogProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // This is the pointer that show passed as the last argument.
        Dialog* dialog = reinterpret_cast<Dialog*>(lParam);
        addShownForm(window, dialog);
        dialog->initControls(window);
        return 0;
    }
    case WM_COMMAND:
        // The low word is the control's id. The Enter and Escape keys also arrive here, as ids 1
        // and 2, while notifications from other controls match neither branch.
        if (LOWORD(wParam) == RESULT_OK) {
            if (Dialog* dialog = takeShownForm(window)) {
                // The controls must be read while the window still exists, so this comes before
                // EndDialog.
                dialog->readControls(window);
            }
            EndDialog(static_cast<HWND>(window), RESULT_OK);
        } else if (LOWORD(wParam) == RESULT_CANCEL) {
            takeShownForm(window);
            EndDialog(static_cast<HWND>(window), RESULT_CANCEL);
        }
        return 1;
    case WM_DESTROY:
        // A form that ends some other way must not leave its window's entry behind.
        takeShownForm(window);
        return 0;
    default:
        return 0;
    }
}

void Dialog::initControls(void* window) const {
    HWND dialog = static_cast<HWND>(window);
    for (const CheckBox& box : m_checkBoxes) {
        if (box.checked) {
            CheckDlgButton(dialog, box.id, BST_CHECKED);
        }
    }
    for (const TextField& field : m_textFields) {
        SetDlgItemTextA(dialog, field.id, field.text.c_str());
    }
    // Items go in before the selection is set, because an index can only select an item already in
    // the list. Their order of adding gives the recorded indices their meaning.
    for (const ComboItem& item : m_comboItems) {
        SendDlgItemMessageA(dialog, item.comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    }
    for (const ComboBox& combo : m_comboBoxes) {
        if (combo.selection >= 0) {
            SendDlgItemMessageA(dialog, combo.id, CB_SETCURSEL, static_cast<WPARAM>(combo.selection), 0);
        }
    }
}

void Dialog::readControls(void* window) {
    HWND dialog = static_cast<HWND>(window);
    for (CheckBox& box : m_checkBoxes) {
        box.checked = IsDlgButtonChecked(dialog, box.id) == BST_CHECKED;
    }
    for (TextField& field : m_textFields) {
        // The whole text, however long: a fixed buffer would cut a long text that the
        // user did not even touch.
        const int length = GetWindowTextLengthA(GetDlgItem(dialog, field.id));
        Array<char> text;
        text.resize(length + 1, '\0');
        const UINT got = GetDlgItemTextA(dialog, field.id, text.data(), length + 1);
        // The returned count leaves out the terminating 0: for "abc" the buffer has 4 bytes and 3
        // are kept.
        field.text = String(text.data(), static_cast<int>(got));
    }
    for (ComboBox& combo : m_comboBoxes) {
        // With nothing selected the message returns CB_ERR, which is -1, the record's own mark for
        // no selection.
        combo.selection = static_cast<int>(SendDlgItemMessageA(dialog, combo.id, CB_GETCURSEL, 0, 0));
    }
}

} // namespace core
