/*
 * Turns table rows into Qt widgets and moves values both ways between them and a SoundSettings.
 * The row's kind decides the widget once, in settingControl; after that the reading and showing
 * functions go by the widget's own class, so a control handed to keep() works like one that add()
 * made. show() and apply() walk the settings table and skip the rows that have no control here,
 * which lets several boxes share one table.
 */
#include "ui/SettingControls.h"

#include "ui/ChannelLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace sorvane {

QWidget *settingControl(const SettingRow &row, QWidget *parent)
{
    QWidget *control = nullptr;
    if (row.kind == SettingKind::Channels || row.kind == SettingKind::ChannelValues) {
        control = new ChannelLine(row, parent);
    } else if (row.kind == SettingKind::Switch) {
        control = new QCheckBox(row.label, parent);
    } else if (row.kind == SettingKind::Choice || !row.offered.empty()) {
        // A number with offered steps ends here too, as this test comes before those for Whole and
        // Decimal.
        auto *list = new QComboBox(parent);
        for (const SettingChoice &choice : row.kind == SettingKind::Choice ? row.choices : row.offered) {
            const QString label = choice.label.isEmpty() ? choice.word : choice.label;
            // The data is what shownSetting later returns: the word itself for a choice, a number
            // for an offered step, so "1.5" is kept as 1.5.
            list->addItem(label, row.kind == SettingKind::Choice ? QVariant(choice.word) : QVariant(choice.word.toDouble()));
        }
        control = list;
    } else if (row.kind == SettingKind::Whole) {
        auto *box = new QSpinBox(parent);
        box->setRange(int(row.minimum), int(row.maximum));
        box->setSuffix(row.unit);
        // A value below the range is none: the file's own.
        if (row.noneBelowRange()) {
            // The special text shows at the minimum, so the minimum moves down to the unset value.
            // With a range of 0 to 127 and an unset value of -1, the box starts at -1, shows the
            // text there and returns -1.
            box->setMinimum(int(*row.unset));
            box->setSpecialValueText(QStringLiteral("ファイルのとおり"));
        }
        control = box;
    } else if (row.kind == SettingKind::Decimal || row.kind == SettingKind::Time) {
        auto *box = new QDoubleSpinBox(parent);
        box->setRange(row.minimum, row.maximum);
        box->setDecimals(row.decimals);
        box->setSingleStep(row.decimals >= 2 ? 0.05 : 0.5);
        box->setSuffix(row.unit);
        control = box;
    } else {
        // add() asserts on this, so such a row must not be given to it.
        return nullptr;     // a list of files is the dialog's own
    }
    control->setObjectName(row.control);
    if (!row.toolTip.isEmpty())
        control->setToolTip(row.toolTip);
    return control;
}

QVariant shownSetting(const SettingRow &, const QWidget *control)
{
    if (const auto *line = qobject_cast<const ChannelLine *>(control))
        return line->value();
    if (const auto *box = qobject_cast<const QCheckBox *>(control))
        return box->isChecked();
    if (const auto *list = qobject_cast<const QComboBox *>(control))
        return list->currentData();
    if (const auto *box = qobject_cast<const QSpinBox *>(control))
        return box->value();
    if (const auto *box = qobject_cast<const QDoubleSpinBox *>(control))
        return box->value();
    return {};
}

void showSetting(const SettingRow &, QWidget *control, const QVariant &value)
{
    if (auto *line = qobject_cast<ChannelLine *>(control))
        line->setValue(value);
    else if (auto *box = qobject_cast<QCheckBox *>(control))
        box->setChecked(value.toBool());
    else if (qobject_cast<QComboBox *>(control))
        selectData(control, value);
    else if (auto *box = qobject_cast<QSpinBox *>(control))
        box->setValue(value.toInt());
    else if (auto *box = qobject_cast<QDoubleSpinBox *>(control))
        box->setValue(value.toDouble());
}

QWidget *SettingControls::add(const QString &key, QWidget *parent)
{
    // The row is kept by address, so the table's rows have to stay in place while this object
    // lives.
    const SettingRow *row = settingOfKey(key);
    QWidget *made = row ? settingControl(*row, parent) : nullptr;
    Q_ASSERT(made);
    controls_.emplace_back(row, made);
    return made;
}

void SettingControls::keep(const QString &key, QWidget *control)
{
    const SettingRow *row = settingOfKey(key);
    Q_ASSERT(row);
    // Only the name is set: the tool tip and the parent stay the caller's.
    control->setObjectName(row->control);
    controls_.emplace_back(row, control);
}

QWidget *SettingControls::control(const QString &key) const
{
    for (const auto &[row, control] : controls_)
        if (row->key == key)
            return control;
    return nullptr;
}

void SettingControls::show(const SoundSettings &settings) const
{
    for (const SettingRow &row : settingRows())
        if (QWidget *shown = control(row.key); shown && !row.key.isEmpty())
            showSetting(row, shown, row.get(settings));
}

void SettingControls::apply(SoundSettings &settings) const
{
    for (const SettingRow &row : settingRows())
        if (QWidget *shown = control(row.key); shown && !row.key.isEmpty())
            row.set(settings, shownSetting(row, shown));
}

void selectData(QWidget *list, const QVariant &data)
{
    auto *box = qobject_cast<QComboBox *>(list);
    // findData gives -1 when nothing matches, which would leave the list with no selection; max()
    // turns it into 0.
    if (box)
        box->setCurrentIndex(std::max(0, box->findData(data)));
}

} // namespace sorvane
