#pragma once
// A recording device as the real one, for tests that also use property sheets (whose texture
// id type the device headers declare apart).
void StartLayoutTestDevice();
void StopLayoutTestDevice();
