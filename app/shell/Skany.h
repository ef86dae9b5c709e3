#pragma once
// Counts of the last scans, read by the start page's alert signs: suspicious processes found
// by the process scan, and running processes plus installed services the knowledge base does
// not describe.
inline int g_PodejrzaneProcesy = 0;
inline int g_NieznaneElementy = 0;
