// Rows are drawn from small flat views of their data (strings, numbers,
// booleans); two views with the same fields draw the same row.

export function sameFields<T extends object>(a: T, b: T): boolean {
    for (const key in a) if (a[key] !== b[key]) return false;
    return true;
}
