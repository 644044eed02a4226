#pragma once
// Cameras and render textures reach each other through two services; the camera class
// installs both.
void InstallCameraRenderTextures();
void UninstallCameraRenderTextures();
