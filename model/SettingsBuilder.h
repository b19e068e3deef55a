#pragma once

#include <vector>

class QTreeWidget;
class QWidget;

namespace model {

// Builds the settings pages of the loaded job. The template manager only holds the job;
// the widgets are made by the view, which registers its builder with the template manager.
class ISettingsBuilder
{
public:
    virtual ~ISettingsBuilder() = default;

    // Fills `pages` with the group pages and `tree` with the navigation items; false when
    // the job could not be built.
    virtual bool BuildBasicSettings(std::vector<QWidget*>& pages, QTreeWidget* tree) = 0;
    // Fills `pages` with the pages of the advanced section; false when it could not be built.
    virtual bool BuildAdvancedSettings(std::vector<QWidget*>& pages) = 0;
    // The widget lists are cleared before a rebuild: widgets the builder kept aside go now.
    virtual void ClearWidgetLists() { }
};

} // namespace model
