# Run by cpack before it writes the Windows zip.  A zip keeps each file's
# time as a date and time of the local time zone; taken in UTC, the times
# (SOURCE_DATE_EPOCH, when it is set) give the same bytes in every zone.
set(ENV{TZ} UTC0)
