#pragma once

#include "Array.h"
#include "String.h"

#include <cstdint>

namespace core {

// Writes a dialog template of the system in memory: an 18-byte header, the menu and
// class words, the title and an optional font, then one item after another, each
// starting on a 4-byte boundary as the system reads them. Texts are written in UTF-16
// with a terminating 0, converted from the ANSI code page.
class DialogTemplate {
public:
    // Names the system's predefined control classes by their ordinals.
    enum ControlClass {
        CLASS_BUTTON = 0x80,
        CLASS_EDIT = 0x81,
        CLASS_STATIC = 0x82,
        CLASS_LIST_BOX = 0x83,
        CLASS_SCROLL_BAR = 0x84,
        CLASS_COMBO_BOX = 0x85,
    };
    // Marks a header that a font follows (the system's DS_SETFONT).
    static const uint32_t STYLE_SET_FONT = 0x40;

    // Writes the header and the title; a font name (not null) adds STYLE_SET_FONT to the
    // style and the point size and face name after the title.
    DialogTemplate(const char* title, uint32_t style, int x, int y, int width, int height,
                   const char* fontName = nullptr, int pointSize = 0);
    // Frees the bytes.
    virtual ~DialogTemplate();
    DialogTemplate(const DialogTemplate&) = delete;
    DialogTemplate& operator=(const DialogTemplate&) = delete;

    // Appends an item of a predefined class given by its ordinal (ControlClass).
    void addItem(uint32_t style, uint32_t extendedStyle, int x, int y, int width, int height, int id,
                 int classOrdinal, const char* text);
    // Appends an item of a class given by its registered name.
    void addNamedClassItem(uint32_t style, uint32_t extendedStyle, int x, int y, int width, int height,
                           int id, const char* className, const char* text);

    // Returns the template bytes (a malloc block, so aligned as the system needs).
    const unsigned char* getData() const { return m_data; }
    // Returns the number of bytes written.
    int getLength() const { return m_length; }
    // Returns the number of bytes the block holds.
    int getCapacity() const { return m_capacity; }
    // Returns the item count that the header holds.
    int getItemCount() const;

private:
    // Claims n more bytes at the end (growing the block by twice n when they do not fit); returns them.
    unsigned char* grow(int n);
    // Appends a little-endian 16-bit word.
    void appendWord(int value);
    // Appends a little-endian 32-bit word.
    void appendDword(uint32_t value);
    // Appends a text in UTF-16 with its 0 (a null text is just the 0).
    void appendText(const char* text);
    // Pads to a 4-byte boundary and writes an item's fixed fields, counting the item.
    void beginItem(uint32_t style, uint32_t extendedStyle, int x, int y, int width, int height, int id);

    unsigned char* m_data;
    int m_length;
    int m_capacity;
};

// Builds a modal form of labels, buttons, check boxes, text fields and drop-down lists
// on a dialog template. It records each control's value; showing the form sets the
// controls from the records, and confirming it reads them back.
class Dialog {
public:
    // Names the ids of the buttons that confirm and cancel a form, which show returns.
    enum Result {
        RESULT_OK = 1,
        RESULT_CANCEL = 2,
    };
    // Gives the id of the first control that gets an id of its own.
    static const int FIRST_CONTROL_ID = 1000;

    // Makes an empty form with a caption, centred, of width by height dialog units,
    // in Arial at 8 points.
    Dialog(const char* title, int width, int height);
    // Frees the template and the records.
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Adds a text label (it has no id of its own).
    void addLabel(const char* text, int x, int y, int width, int height);
    // Adds a push button with the caller's id (RESULT_OK confirms, RESULT_CANCEL cancels).
    void addButton(int id, const char* text, int x, int y, int width, int height);
    // Adds a check box with its initial state; returns its id.
    int addCheckBox(const char* text, bool checked, int x, int y, int width, int height);
    // Adds a bordered text field with its initial text (null for none); returns its id.
    int addTextField(const char* text, int x, int y, int width, int height);
    // Adds a drop-down list with no item and no selection; returns its id.
    int addComboBox(int x, int y, int width, int height);
    // Adds an item to a combo box, selecting it when select is set; nothing when comboId
    // is not a combo box of this form.
    void addComboItem(int comboId, const char* text, bool select);

    // Sets the recorded state of a check box (nothing for another id).
    void setChecked(int id, bool checked);
    // Returns the recorded state of a check box (false for another id).
    bool isChecked(int id) const;
    // Sets the recorded text of a text field (nothing for another id).
    void setText(int id, const char* text);
    // Returns the recorded text of a text field ("" for another id).
    String getText(int id) const;
    // Returns the recorded selection of a combo box (-1 for none or for another id).
    int getSelection(int id) const;

    // Shows the form modally with no owner; returns RESULT_OK after confirmation and
    // RESULT_CANCEL otherwise; throws Exception "Failed to show the dialog" when the
    // system cannot make the form.
    int show();
    // Returns the template, to which callers may add items of other kinds.
    DialogTemplate& getTemplate() { return m_template; }
    const DialogTemplate& getTemplate() const { return m_template; }

    // Handles one message of a shown form; the dialog procedure's body.
    static intptr_t dialogProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

private:
    // Records a check box's state.
    struct CheckBox {
        int id;
        bool checked;
    };
    // Records a text field's text.
    struct TextField {
        int id;
        String text;
    };
    // Records a combo box's selected index (-1 for none).
    struct ComboBox {
        int id;
        int selection;
    };
    // Records an item of a combo box, in the order it is added.
    struct ComboItem {
        int comboId;
        String text;
    };

    // Sets the shown controls from the records.
    void initControls(void* window) const;
    // Reads the shown controls back into the records.
    void readControls(void* window);

    DialogTemplate m_template;
    int m_nextId;
    Array<CheckBox> m_checkBoxes;
    Array<TextField> m_textFields;
    Array<ComboBox> m_comboBoxes;
    Array<ComboItem> m_comboItems;
};

} // namespace core
