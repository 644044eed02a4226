#pragma once
// The start-up report of the services the player expects: which are installed and which
// nobody installed, so a step that was never wired shows up instead of doing nothing.
#include <string>

// One line per expected slot, sorted by name: "Service <name>: installed" or
// "Service <name>: absent". Optional slots are left out.
std::string DescribeExpectedServices();

// Logs the report once per process, with -service-report only: a development build's log is
// read for what the game does.
void ReportExpectedServicesOnce();
