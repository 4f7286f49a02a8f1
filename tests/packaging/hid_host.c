/* A host program built only from the installed header and pkg-config's flags. */
#include <orvohid.h>
#include <stdio.h>

int main(void) {
  HidDevice device;
  uint16_t version = 0;
  HID_Init(&device);
  /* No instrument is attached: no devices, and an unopened device has no version. */
  int count = HID_GetNumOfDevices(0x1234, 0x5678);
  int rc = HID_GetVersionNumber(&device, &version);
  printf("devices=%d version_rc=%d\n", count, rc);
  return count == 0 && rc < 0 ? 0 : 1;
}
