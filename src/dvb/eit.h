#ifndef QUARNEL_EIT_H
#define QUARNEL_EIT_H

// The 12-byte header of one event in an EIT event loop, byte for byte.
// Bit-fields are allocated from the least significant end on little-endian
// targets and from the most significant end on big-endian ones, so the
// declaration order follows the target to keep running_status in the top
// three bits.
struct eit_event_struct {
    unsigned char event_id_hi;
    unsigned char event_id_lo;
    unsigned char start_time_1;
    unsigned char start_time_2;
    unsigned char start_time_3;
    unsigned char start_time_4;
    unsigned char start_time_5;
    unsigned char duration_1;
    unsigned char duration_2;
    unsigned char duration_3;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    unsigned char running_status : 3;
    unsigned char free_CA_mode : 1;
    unsigned char descriptors_loop_length_hi : 4;
#else
    unsigned char descriptors_loop_length_hi : 4;
    unsigned char free_CA_mode : 1;
    unsigned char running_status : 3;
#endif
    unsigned char descriptors_loop_length_lo;
};

static_assert(sizeof(eit_event_struct) == 12, "an EIT event header is 12 bytes");

#endif
