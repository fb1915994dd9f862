#pragma once

class QWidget;

namespace sorvela::AppInfo {

// Opens the application's About panel (its icon, name and version, and the credits:
// "Made by" the maker and a link to the support page) and brings the application to the
// front. One panel at a time: asking again raises the open one. Main thread only.
void showAboutPanel();

// The open panel, for tests; null when none is open.
QWidget* aboutPanel();

}  // namespace sorvela::AppInfo
