#pragma once
// Orientation arithmetic of the shell: rotation transforms between interface
// orientations, the orientation a rotation leads to, and turning a view to draw
// for a given orientation.
#include "Host/App/Views.h"

host::app::AffineTransform TransformForOrientation(int orientation);
host::app::AffineTransform TransformBetweenOrientations(int from, int to);
int ToInterfaceOrientation(int value);
int ToContentOrientation(int value);
int ComputeViewControllerOrientation(host::app::ViewController* controller);
int ViewControllerOrientation(host::app::ViewController* controller);
int OrientationAfterTransform(int orientation, const host::app::AffineTransform& transform);
void OrientView(host::app::ViewController* controller, host::app::View* view, int orientation);
