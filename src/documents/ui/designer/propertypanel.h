#pragma once

#include "reportedit.h"

#include <QPlainTextEdit>
#include <QScrollArea>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class TemplateDocument;
class ColorButton;

// A text field that hands its text over when it loses the focus or on Ctrl+Enter.
class CommitTextEdit final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommitTextEdit)

public:
    explicit CommitTextEdit(QWidget *parent = nullptr);
    void commit();

Q_SIGNALS:
    void committed();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The properties of what is selected in the designer: the objects (position and size in mm, text,
// font, alignment, frame, fill, stretching, display format, dataset and field, picture, shape), or
// else the current band (name, height, dataset, printing options), or else the page (paper and
// margins). An edit applies to every selected object at once and is one undoable step.
class PropertyPanel final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PropertyPanel)

public:
    explicit PropertyPanel(TemplateDocument *document, QWidget *parent = nullptr);

    void setDatasets(const QList<std::pair<QString, QStringList>> &datasets);
    // Objects when there are any, else the band, else the page (child indexes of the root).
    void setTargets(int page, const NodePath &band, const QList<NodePath> &objects);
    // Reads the values anew from the document.
    void refresh();
    void focusText();
    // Applies what was typed in the text field and not yet handed over, before another edit.
    void commitTyped();

private:
    enum class Target { None, Objects, Band, Page };
    QList<NodePath> targets() const;
    const ReportNode *first() const;
    // Changes every target through mutate (on a copy of its attributes) as one step.
    // Objects of another kind than the first are left alone unless allKinds.
    void edit(const QString &text, const std::function<void(ReportNode &node, const NodePath &path)> &mutate,
              bool allKinds = false);
    void setAttribute(const QString &text, const QString &name, const QString &value, bool allKinds = false);
    void setFlag(const QString &text, const QString &name, bool value);
    void editFontWith(const std::function<void(QFont &font, QColor &color)> &change);
    fr3::FontSpec inheritedFont(const NodePath &object) const;
    void commitName();
    void commitText();
    void commitDataset(const QString &dataset, const QString &field);
    void loadPicture();
    void setPaper(double widthMm, double heightMm, int paperSize);
    void build();
    QGroupBox *group(const QString &title, QFormLayout **form);

    TemplateDocument *m_document;
    QList<std::pair<QString, QStringList>> m_datasets;
    int m_page = -1;
    NodePath m_band;
    QList<NodePath> m_objects;
    Target m_target = Target::None;
    bool m_updating = false;
    QFormLayout *m_common = nullptr;
    QLabel *lblKind;
    QLineEdit *editName;
    QDoubleSpinBox *editLeft, *editTop, *editWidth, *editHeight;
    CommitTextEdit *editText;
    QCheckBox *chkExpressions, *chkHtml, *chkWordWrap, *chkHideZeros;
    QFontComboBox *editFont;
    QDoubleSpinBox *editFontSize;
    QToolButton *btnBold, *btnItalic, *btnUnderline, *btnStrike;
    ColorButton *btnFontColor, *btnFrameColor, *btnFill;
    QComboBox *cmbHAlign, *cmbVAlign, *cmbStretch, *cmbFormatKind, *cmbFormat, *cmbDataset, *cmbField,
        *cmbShape;
    QCheckBox *chkFrame[4]; // left, right, top, bottom
    QDoubleSpinBox *editFrameWidth;
    QCheckBox *chkPictureStretched, *chkKeepAspect, *chkCenter;
    QToolButton *btnLoadPicture, *btnClearPicture;
    QSpinBox *editRowCount;
    QCheckBox *chkBandStretched, *chkStartNewPage, *chkPrintOnFirstPage, *chkReprint;
    QLineEdit *editCondition;
    QComboBox *cmbChild, *cmbPaper, *cmbOrientation;
    QDoubleSpinBox *editPaperWidth, *editPaperHeight, *editMargin[4]; // left, right, top, bottom
    QGroupBox *m_text, *m_font, *m_align, *m_frame, *m_format, *m_data, *m_picture, *m_shape, *m_bandBox, *m_pageBox;
};
