// What other areas use of the Git area: the side-by-side comparison (the response comparison)
// and the "Git access" tab (the program settings).

export { SideBySide, syntaxOf, type SideBySideProps, type Syntax } from './SideBySide';
export { GitAccessTab } from './GitAccessTab';
