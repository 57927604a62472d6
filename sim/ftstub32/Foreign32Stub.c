/* 32-bit stand-ins for the vendor libraries: a 64-bit program must recognise them by their
   header and never call them, so each export only reports failure. */
unsigned long FT_Open(int index, void** handle) {
    (void)index;
    (void)handle;
    return 1;
}
unsigned long FT_Close(void* handle) {
    (void)handle;
    return 1;
}
unsigned long FT_EE_Program(void* handle, void* data) {
    (void)handle;
    (void)data;
    return 1;
}
unsigned long FT_EE_Read(void* handle, void* data) {
    (void)handle;
    (void)data;
    return 1;
}
unsigned long FT_GetComPortNumber(void* handle, long* port) {
    (void)handle;
    (void)port;
    return 1;
}
unsigned long FTID_GetNumDevices(unsigned long* count) {
    (void)count;
    return 1;
}
unsigned long FTID_GetDeviceSerialNumber(unsigned long index, char* buffer, unsigned long size) {
    (void)index;
    (void)buffer;
    (void)size;
    return 1;
}
unsigned long FTID_GetChipIDFromHandle(void* handle, unsigned long* chipId) {
    (void)handle;
    (void)chipId;
    return 1;
}
unsigned long PelvaroStubChipIdOfHandle(void* handle, unsigned long* chipId) {
    (void)handle;
    (void)chipId;
    return 1;
}
