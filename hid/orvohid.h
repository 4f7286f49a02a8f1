/* OrvoHID — message-level access to the maker's USB HID instrument (Linux hidraw).
 *
 * Linking: `-lorvohid` (liborvohid.so, soname liborvohid.so.1.0.6). The twelve functions below
 * have C linkage and undecorated names; nothing else is exported, and no function throws.
 *
 * Calling order: HID_Init once per record (set the time-outs in the record before it when the
 * defaults do not suit), HID_Open, then any number of HID_WriteFile, HID_ReadFile,
 * HID_FlushBuffer, HID_GetSerialNumber, HID_GetVersionNumber and HID_IsDeviceAffected, and
 * finally HID_Close.
 *
 * Threads: the library keeps no global state and takes no locks. A read uses only the read
 * fields of the record and a write only the write fields, so one HID_ReadFile and one
 * HID_WriteFile may run at the same time on one record from two threads; two reads, two
 * writes, or a HID_Close beside either, must not overlap on one record. Every call blocks for
 * at most its record's time-out per report.
 *
 * Message format on the wire: every report starts with the report id 0x54 ('T'), the packet's
 * sequence number (1..255), the message's packet count Ceil(L / 60) and the payload length
 * (0..60), followed by the payload. A message holds at most 15300 bytes (255 packets of 60).
 */
#ifndef ORVOHID_H
#define ORVOHID_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVOHID_API __attribute__((visibility("default")))

/* Result codes of the functions. */
#define ORVOHID_OK                 0    /* success */
#define ORVOHID_OK_LEFTOVER        1    /* HID_ReadFile: success; the data began with bytes left
                                           over from the previous call */
#define ORVOHID_NO_DEVICE        (-1)   /* HID_Open: no openable device at this index */
#define ORVOHID_NOT_OPEN         (-2)   /* the record is not open */
#define ORVOHID_BUSY             (-3)   /* HID_Open: record already open, or device in use */
#define ORVOHID_TIMEOUT          (-4)   /* a write, or a read that delivered no byte, timed out */
#define ORVOHID_IO_ERROR         (-5)   /* input/output error, short write, malformed report */
#define ORVOHID_OUT_OF_SEQUENCE  (-6)   /* HID_ReadFile: packet out of sequence */
#define ORVOHID_BUFFER_FULL      (-7)   /* HID_ReadFile: buffer full, more of the message waits */
#define ORVOHID_TOO_LONG         (-8)   /* HID_WriteFile: message longer than 15300 bytes */
#define ORVOHID_OS_REFUSED       (-9)   /* the system refused the operation on the handle */
#define ORVOHID_OTHER_FAILURE  (-100)   /* any other failure (enumeration, queue flush) */

#define ORVOHID_REPORT_ID         0x54
#define ORVOHID_PAYLOAD_MAX         60
#define ORVOHID_MESSAGE_MAX      15300
#define ORVOHID_REPORT_BUFFER_SIZE 8192

/* Wait state of one transfer direction; 20 bytes, the size of the Windows OVERLAPPED record
 * this layout keeps. */
typedef struct HidOverlapped {
    uint32_t internal;       /* errno of the last report transfer, 0 after success */
    uint32_t internal_high;  /* bytes moved by the last report transfer */
    uint32_t offset;         /* unused by HID devices, 0 */
    uint32_t offset_high;    /* unused by HID devices, 0 */
    int32_t event;           /* epoll descriptor this direction waits on; created by HID_Open,
                                closed by HID_Close (then -1), 0 after HID_Init */
} HidOverlapped;

/* Device record, allocated by the caller. Its layout is part of the interface: 8256 bytes,
 * fixed-width fields, identical on 32- and 64-bit builds. */
typedef struct HidDevice {
    int32_t handle;                  /* device file descriptor; 0 after HID_Init, -1 after
                                        HID_Close */
    int32_t is_open;                 /* 1 while open, else 0 */
    uint32_t read_timeout_ms;        /* wait per input report; HID_Init sets 1000 if 0;
                                        0xFFFFFFFF waits without limit */
    uint32_t write_timeout_ms;       /* wait per output report; HID_Init sets 500 if 0;
                                        0xFFFFFFFF waits without limit */
    HidOverlapped read_overlapped;
    HidOverlapped write_overlapped;
    uint16_t input_report_length;    /* bytes per input report including the report id */
    uint16_t output_report_length;   /* bytes per output report including the report id */
    uint8_t report_buffer[ORVOHID_REPORT_BUFFER_SIZE]; /* last input report read; after a
                                        partial delivery its start holds the undelivered bytes */
    uint16_t pending_bytes;          /* undelivered payload bytes at the start of report_buffer */
    uint16_t packets_remaining;      /* packets of the incoming message still to come */
} HidDevice;

#ifdef __cplusplus
#define ORVOHID_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ORVOHID_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
ORVOHID_STATIC_ASSERT(sizeof(HidOverlapped) == 20, "HidOverlapped is 20 bytes");
ORVOHID_STATIC_ASSERT(offsetof(HidOverlapped, event) == 16, "event at 16");
ORVOHID_STATIC_ASSERT(sizeof(HidDevice) == 8256, "HidDevice is 8256 bytes");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, handle) == 0, "handle at 0");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, is_open) == 4, "is_open at 4");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, read_timeout_ms) == 8, "read_timeout_ms at 8");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, write_timeout_ms) == 12, "write_timeout_ms at 12");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, read_overlapped) == 16, "read_overlapped at 16");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, read_overlapped.event) == 32, "read event at 32");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, write_overlapped) == 36, "write_overlapped at 36");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, write_overlapped.event) == 52, "write event at 52");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, input_report_length) == 56, "input length at 56");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, output_report_length) == 58, "output length at 58");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, report_buffer) == 60, "report_buffer at 60");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, pending_bytes) == 8252, "pending_bytes at 8252");
ORVOHID_STATIC_ASSERT(offsetof(HidDevice, packets_remaining) == 8254, "packets_remaining at 8254");

/* Prepares a record: handle 0, is_open 0, pending_bytes and packets_remaining 0, both report
 * lengths 0, both overlapped records zeroed, and the default time-outs (read 1000 ms, write
 * 500 ms) where the record holds 0. */
ORVOHID_API void HID_Init(HidDevice *device);

/* Number of present hidraw devices with this vendor and product id that can be opened or are
 * busy (held by another program or another open record). Never negative. */
ORVOHID_API int HID_GetNumOfDevices(uint16_t vendor_id, uint16_t product_id);

/* Opens the index-th (0-based, in hidraw number order) device with this vendor and product id,
 * read-write and exclusively: a second HID_Open of the same device, here or in another program
 * using this library, is refused as busy. Takes the report lengths from the device's report
 * descriptor (they stay unchanged when it cannot be read) and flushes its input queue.
 * Returns 0; -3 when the record is already open or the device is busy; -1 when there is no
 * such device, the index is outside 0..127, or the device cannot be opened for another reason
 * (for example access denied); -9 when no wait object can be created; -100 when the device
 * list cannot be read. */
ORVOHID_API int HID_Open(HidDevice *device, uint16_t vendor_id, uint16_t product_id, int index);

/* Closes the device and both wait objects; is_open becomes 0 and handle -1.
 * Returns 0; -2 when the record is not open; -9 when the record holds no valid handle. */
ORVOHID_API int HID_Close(HidDevice *device);

/* Sends a message of `length` bytes as Ceil(length / 60) reports of output_report_length bytes
 * (the bytes after the payload are zero). `sent` receives the bytes whose reports went out.
 * Returns 0 (also for length 0, which sends nothing); -8 when length > 15300 (sent untouched);
 * -2 when the record is not open; -4 when a report could not be sent within
 * write_timeout_ms; -5 on an output error, when the device took fewer bytes than one report
 * (sent untouched), or when output_report_length cannot hold a report (below 4 + payload, or
 * above 8192). */
ORVOHID_API int HID_WriteFile(HidDevice *device, const void *data, uint32_t length,
                              uint32_t *sent);

/* Receives one message into `buffer` (`size` bytes); `got` receives the bytes delivered.
 * A message longer than the buffer is read by repeating the call while it returns -7; the
 * next call returns 1 and delivers the left-over bytes first. packets_remaining > 0 after a
 * return of 0 or 1 means the message broke off by a time-out; the next call resumes it.
 * Reports whose first byte is not 0x54 are skipped.
 * Returns 0; 1 when the data began with bytes left over from the previous call; -7 when the
 * buffer is full and more of the message waits in the record; -2 when not open; -4 when no
 * byte arrived within read_timeout_ms; -6 when a packet is out of sequence; -5 on an input
 * error or end of the device, and, without writing past any buffer, for a malformed report:
 * input_report_length below 4 or above 8192, a report shorter than its 4-byte header, a
 * payload length above 60 or beyond the bytes received, a packet count of 0, a sequence
 * number of 0 or above the packet count, or pending_bytes above 8192. */
ORVOHID_API int HID_ReadFile(HidDevice *device, void *buffer, uint32_t size, uint32_t *got);

/* Drops the undelivered bytes of the record and drains the device's input queue.
 * Returns 0; -9 when the record holds no valid handle; -100 when the queue cannot be read. */
ORVOHID_API int HID_FlushBuffer(HidDevice *device);

/* Copies the device's serial number as a zero-terminated wide string into `buffer` of
 * `buffer_bytes` bytes (an empty string when the device has none).
 * Returns 0; -9 when the device cannot be asked (record not open, device gone), when the buffer
 * cannot hold even the terminator, or when the serial number did not fit — the buffer then
 * holds its zero-terminated start. */
ORVOHID_API int HID_GetSerialNumber(HidDevice *device, wchar_t *buffer, uint32_t buffer_bytes);

/* Stores the device's release number (USB bcdDevice, for example 0x0106) in `version`.
 * Returns 0; -9 when the device cannot be asked or does not report one. */
ORVOHID_API int HID_GetVersionNumber(HidDevice *device, uint16_t *version);

/* Device arrival and removal notices (on Windows these were window messages). `event` is
 * ORVOHID_DEVICE_ARRIVAL or ORVOHID_DEVICE_REMOVE_COMPLETE, `device_path` the hidraw node
 * (for example "/dev/hidraw3"), `user_data` the pointer given at registration. The callback
 * runs on a thread of the library, one notice after the other; keep it short, and do not call
 * HID_UnRegisterForDeviceNotification from inside it. A new node may take a moment until its
 * permissions allow HID_Open. On a removal, ask HID_IsDeviceAffected whether it was yours. */
#define ORVOHID_DEVICE_ARRIVAL         0x8000u
#define ORVOHID_DEVICE_REMOVE_COMPLETE 0x8004u
typedef void (*HidDeviceChangeCallback)(uint32_t event, const char *device_path,
                                        void *user_data);
typedef struct HidNotification *HidNotifyHandle;

/* Starts watching /dev for hidraw nodes appearing and disappearing.
 * Always returns 0; `notification` receives the registration handle, or NULL when the
 * registration failed (callback NULL, no watch or thread available). */
ORVOHID_API int HID_RegisterForDeviceNotification(HidDeviceChangeCallback callback,
                                                  void *user_data,
                                                  HidNotifyHandle *notification);

/* Stops the watch; no callback runs after the return. `*notification` becomes NULL.
 * Returns 0; -9 when the handle is NULL or the call comes from inside the callback. */
ORVOHID_API int HID_UnRegisterForDeviceNotification(HidNotifyHandle *notification);

/* Returns 1 when the opened device's attributes can no longer be read (it was removed, or the
 * record holds no open device), else 0. */
ORVOHID_API int HID_IsDeviceAffected(HidDevice *device);

#ifdef __cplusplus
}
#endif

#endif /* ORVOHID_H */
