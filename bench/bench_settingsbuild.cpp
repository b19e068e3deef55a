// Both settings passes over a generated 2,000-setting job template, built into an offscreen
// host, measured against parsing and indexing the same text (LoadTemplate) in the same run.
#include "model/TaskManager.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/SettingsTreeBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every group gets one page with each of these four names, in this order.
const char* const kPages[] = {"Image Quality", "Decoding Method", "Code Setting", "Output Message"};
// 5 groups × 4 pages × 95 settings makes 1,900, and the 100 advanced settings bring the total to
// 2,000.
constexpr int kGroups = 5;
constexpr int kSettingsPerPage = 95;
constexpr int kAdvancedSettings = 100;

// Returns one setting element, with its tag and widget chosen by kind % 8 from eight shapes: a
// boolean checkbox, three list widgets, a slider, a spinbox, an integer textbox and a string
// textbox. The integer shapes range from 0 to 1000.
std::string setting(int paramId, int kind)
{
    const std::string id = std::to_string(paramId);
    const std::string head = " paramId=\"" + id + "\" enable=\"true\" name=\"Setting " + id + "\" cname=\"设置 " + id
                             + "\"";
    const std::string integer = " datatype=\"integer\" min=\"0\" max=\"1000\" step=\"1\"";
    // kind keeps counting across pages, and 95 is not a multiple of 8, so consecutive pages start
    // at different shapes.
    switch (kind % 8) {
    case 0:
        return "<Flag" + head + " widget=\"checkbox\" datatype=\"boolean\"><value>1</value></Flag>";
    case 1:
        return "<Ten" + head + " widget=\"checkbox\" datatype=\"list\"><value>2</value><value>5</value></Ten>";
    case 2:
        return "<Ten" + head + " widget=\"combobox\" datatype=\"list\"><value>3</value></Ten>";
    case 3:
        return "<Ten" + head + " widget=\"radiobutton\" datatype=\"list\"><value>4</value></Ten>";
    case 4:
        return "<Level" + head + " widget=\"slider\"" + integer + "><value>500</value></Level>";
    case 5:
        return "<Count" + head + " widget=\"spinbox\"" + integer + "><value>5</value></Count>";
    case 6:
        return "<Number" + head + " widget=\"textbox\"" + integer + "><value>42</value></Number>";
    default:
        return "<Name" + head + " widget=\"textbox\" datatype=\"string\"><value>name " + id + "</value></Name>";
    }
}

// Builds a list type with ten enumeration entries, ids 0 to 9, whose values are the prefix
// followed by the id. The list settings' values 2 to 5 fall inside that range.
std::string listType(const std::string& tag, const std::string& prefix)
{
    std::string xml = "<" + tag + "><listname>" + tag + "</listname><list>";
    for (int id = 0; id < 10; ++id)
        xml += "<enumeration id=\"" + std::to_string(id) + "\"><value>" + prefix + std::to_string(id)
               + "</value></enumeration>";
    return xml + "</list></" + tag + ">";
}

// Builds the whole template and counts its settings through the out parameter, which is reset to
// zero first.
std::string generateTemplate(int& settings)
{
    settings = 0;
    std::string xml =
        "<Job paramId=\"0\"><listtype>" + listType("Ten", "Entry ") + listType("Tenzh", "条目 ")
        + "</listtype><Version paramId=\"1\"><value>1.0</value></Version><Settings paramId=\"1000000\" enable=\"\">";
    int kind = 0;
    for (int g = 1; g <= kGroups; ++g) {
        // Ids nest by decimal place. For example, group 1 is 1010000, its first page 1011000 and
        // that page's first setting 1011001. The advanced settings take 1900001 to 1900100, clear
        // of all of these.
        const int groupId = 1000000 + g * 10000;
        xml += "<Group paramId=\"" + std::to_string(groupId)
               + "\" enable=\"true\" group=\"true\" name=\"Image Settings Group " + std::to_string(g)
               + "\" cname=\"组\">";
        for (int p = 0; p < 4; ++p) {
            const int pageId = groupId + (p + 1) * 1000;
            xml += "<Page paramId=\"" + std::to_string(pageId) + "\" enable=\"true\" group=\"true\" name=\"" + kPages[p]
                   + "\" cname=\"页\">";
            for (int s = 1; s <= kSettingsPerPage; ++s, ++settings)
                xml += setting(pageId + s, kind++);
            xml += "</Page>";
        }
        xml += "</Group>";
    }
    xml += "<Advanced paramId=\"1900000\" enable=\"true\" group=\"true\" name=\"Advanced Setting\" cname=\"高级\">";
    for (int s = 1; s <= kAdvancedSettings; ++s, ++settings)
        xml += setting(1900000 + s, kind++);
    return xml + "</Advanced></Settings></Job>";
}

// Once installed below, it swallows every Qt message, keeping the output to the results and
// keeping logging out of the timings.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

int main(int argc, char** argv)
{
    // The platform has to be set before the QApplication is constructed, because the platform
    // plugin is chosen at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(dropMessages);
    model::TaskManager* tasks = model::TaskManager::Instance();
    tasks->SetListWidth(600);
    // The builder is registered once, before any build pass runs.
    view::RegisterSettingsTreeBuilder();

    int settings = 0;
    const std::string xml = generateTemplate(settings);
    const int runs = 3;

    std::vector<double> loads;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Each run parses the same text again. The version string passed matches the template's
        // Version value.
        tasks->LoadTemplate(xml, "1.0");
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> builds;
    for (int i = 0; i < runs; ++i) {
        // Each run gets a fresh host. Adding pages to its layout reparents them, so they are
        // destroyed with the host at the end of the iteration.
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* tree = new QTreeWidget;
        layout->addWidget(tree);
        std::vector<QWidget*> pages;
        std::vector<QWidget*> advanced;
        QElapsedTimer timer;
        timer.start();
        const bool basicOk = tasks->BuildBasicSettings(pages, tree);
        const bool advancedOk = tasks->BuildAdvancedSettings(advanced);
        // Placing the built widgets into the layout is inside the timed span.
        for (QWidget* page : pages)
            layout->addWidget(page);
        for (QWidget* widget : advanced)
            layout->addWidget(widget);
        builds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!basicOk || !advancedOk)
            std::printf("build failed\n");
        // Both registries are cleared after the timer is read, so the next run builds from empty
        // lists and the clearing is not timed.
        tasks->ClearWidgetLists();
        view::SettingGroupManager::Instance()->Clear();
    }

    std::sort(loads.begin(), loads.end());
    std::sort(builds.begin(), builds.end());
    // With three runs, index 1 of the sorted times is the median.
    const double load = loads[loads.size() / 2];
    const double build = builds[builds.size() / 2];
    std::printf("settings: %d, template %zu bytes\n", settings, xml.size());
    std::printf("LoadTemplate: %.1f ms (median of %d)\n", load, runs);
    // Gives the cost per setting. For example, 400 ms over 2,000 settings prints 0.200 ms.
    std::printf("both passes:  %.1f ms (median of %d), %.3f ms per setting\n", build, runs, build / settings);
    // For example, a 400 ms build against a 50 ms LoadTemplate prints 8.0.
    std::printf("build / load ratio: %.1f\n", build / load);
    return 0;
}
