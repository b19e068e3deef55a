#pragma once

#include "model/TaskFunc.h"
#include "view/task/TaskWidgetSupport.h"

#include <QDomElement>
#include <QString>

class QObject;

// Makes the settings widget of a setting element, without parent, named after `xpath`;
// null when none can be made (nothing is logged).
QObject* CreateTaskWidget(const QString& xpath, const QDomElement& element, const view::ListTypes* listTypes,
                          int listWidth, const model::TaskFunc& sink);
