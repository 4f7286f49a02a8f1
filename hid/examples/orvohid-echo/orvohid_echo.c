/* orvohid-echo: lists the instruments with a vendor and product id, then sends one message to
 * the first of them and prints the message that comes back.
 *
 *   orvohid-echo VENDOR PRODUCT [TEXT]      ids in hexadecimal, e.g. orvohid-echo 1234 5678 ping
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hid/orvohid.h"

static int parse_id(const char *text, uint16_t *id)
{
    char *end = NULL;
    unsigned long v = strtoul(text, &end, 16);
    if (end == text || *end != '\0' || v > 0xFFFF)
        return 0;
    *id = (uint16_t)v;
    return 1;
}

static void list_devices(uint16_t vendor, uint16_t product)
{
    int count = HID_GetNumOfDevices(vendor, product);
    printf("%d device(s) %04x:%04x\n", count, vendor, product);
    for (int i = 0; i < count; ++i) {
        static HidDevice device; /* 8 KiB: keep it off the stack */
        memset(&device, 0, sizeof device);
        HID_Init(&device);
        int r = HID_Open(&device, vendor, product, i);
        if (r != ORVOHID_OK) {
            printf("  #%d: cannot open (%d)%s\n", i, r, r == ORVOHID_BUSY ? ", busy" : "");
            continue;
        }
        wchar_t serial[128];
        uint16_t version = 0;
        if (HID_GetSerialNumber(&device, serial, sizeof serial) != ORVOHID_OK)
            wcscpy(serial, L"?");
        HID_GetVersionNumber(&device, &version);
        printf("  #%d: serial %ls, version %x.%02x, reports in %u / out %u bytes\n", i, serial,
               version >> 8, version & 0xFF, device.input_report_length,
               device.output_report_length);
        HID_Close(&device);
    }
}

static void print_message(const unsigned char *data, uint32_t length)
{
    printf("received %u byte(s):", length);
    for (uint32_t i = 0; i < length; ++i)
        printf(" %02x", data[i]);
    printf("\n");
}

static int echo(uint16_t vendor, uint16_t product, const char *text)
{
    static HidDevice device;
    static unsigned char reply[ORVOHID_MESSAGE_MAX];
    HID_Init(&device);
    int r = HID_Open(&device, vendor, product, 0);
    if (r != ORVOHID_OK) {
        fprintf(stderr, "open failed: %d\n", r);
        return 1;
    }
    uint32_t sent = 0, got = 0;
    r = HID_WriteFile(&device, text, (uint32_t)strlen(text), &sent);
    printf("sent %u byte(s): %d\n", sent, r);
    if (r == ORVOHID_OK) {
        r = HID_ReadFile(&device, reply, sizeof reply, &got);
        if (r >= 0)
            print_message(reply, got);
        else
            fprintf(stderr, "read failed: %d\n", r);
    }
    HID_Close(&device);
    return r >= 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    uint16_t vendor = 0, product = 0;
    if (argc < 3 || argc > 4 || !parse_id(argv[1], &vendor) || !parse_id(argv[2], &product)) {
        fprintf(stderr, "usage: %s VENDOR PRODUCT [TEXT]   (ids in hexadecimal)\n", argv[0]);
        return 2;
    }
    list_devices(vendor, product);
    if (HID_GetNumOfDevices(vendor, product) == 0)
        return 1;
    return echo(vendor, product, argc == 4 ? argv[3] : "ping");
}
