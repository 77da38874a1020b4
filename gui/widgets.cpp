/*
 * Builders that create a widget under the given parent, give it an object name and a shared look,
 * and return it; through Qt's object tree the parent then owns it. MakeHeader builds on MakeTitle,
 * and DescribeByShortcut is used on a button that MakePictureButton made.
 */
#include "gui/widgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

namespace qvr {

QIcon Icon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
}

QLabel* MakeLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

QLabel* MakeTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* MakeHeader(const QString& text, const QString& objectName, QWidget* parent)
{
    QLabel* label = MakeTitle(text, parent);
    label->setObjectName(objectName);
    // Without auto-fill the label paints no background, and the Button background role would not
    // show.
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setForegroundRole(QPalette::ButtonText);
    label->setContentsMargins(6, 3, 6, 3);
    return label;
}

QWidget* MakeBar(const QString& objectName, QWidget* parent, QHBoxLayout** layout)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(objectName);
    *layout = new QHBoxLayout(bar);
    (*layout)->setContentsMargins(6, 2, 6, 2);
    (*layout)->setSpacing(6);
    return bar;
}

QToolButton* MakePictureButton(const QString& objectName, const QIcon& icon, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setAccessibleName(name);
    return button;
}

void DescribeByShortcut(QToolButton* button, const QAction* action)
{
    // NativeText gives the key in the platform's form, such as "Ctrl+O"; an action without a
    // shortcut leaves the description empty.
    button->setAccessibleDescription(action->shortcut().toString(QKeySequence::NativeText));
}

} // namespace qvr
